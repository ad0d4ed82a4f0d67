// fwimage: builds and inspects PI firmware images. This file only reads the command line;
// the subcommands live in commands.cpp.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "tools/fwimage/commands.h"

using namespace fwimage::cli;

namespace {

using Run = int (*)(const Options&);

// Each Add* registers one subcommand whose callback selects the action to run after parsing.
void AddFlash(CLI::App& app, Options& o, Run& run) {
  auto* c = app.add_subcommand("flash", "build a whole flash image from a layout description (TOML)");
  c->add_option("layout", o.layout, "layout file")->required();
  c->add_option("-o,--output", o.output, "flash image to write")->required();
  c->add_option("-D,--define", o.defines, "NAME=VALUE for ${NAME} in layout paths");
  c->add_option("--map", o.map, "write the placement summary here");
  // The lambda holds only a reference to main's run and stores the action there. Nothing is built
  // during parsing, so the action starts once the options in o are filled in.
  c->callback([&run] { run = Flash; });
}

// Both subcommands write to the same o.input and o.output. They cannot clash, because main lets
// exactly one subcommand through per run.
void AddImageTools(CLI::App& app, Options& o, Run& run) {
  auto* te = app.add_subcommand("te", "convert a PE32/PE32+ image to TE");
  te->add_option("input", o.input)->required();
  te->add_option("-o,--output", o.output)->required();
  te->callback([&run] { run = Te; });

  auto* rebase = app.add_subcommand("rebase", "rebase an execute-in-place PE32 or TE image");
  rebase->add_option("input", o.input)->required();
  rebase->add_option("-o,--output", o.output)->required();
  rebase->add_option("--base", o.base, "address of the image's first byte in flash")->required();
  rebase->callback([&run] { run = Rebase; });
}

void AddSection(CLI::App& app, Options& o, Run& run) {
  auto* c = app.add_subcommand("section", "build one section");
  // The type is neither required nor checked against this list at parse time; MakeSection receives
  // the text as typed.
  c->add_option("-t,--type", o.type,
                "raw, pe32, te, fv, freeform, compress, guid, crc32, signed, depex, dxe-depex, ui, version");
  c->add_option("--key", o.key, "signed: the RSA-2048 private key (PEM) that signs the section stream");
  c->add_option("-i,--input", o.input, "body: a section stream for compress, guid, crc32 and signed (none for depex, dxe-depex, ui, version)");
  c->add_option("--guid", o.guid, "sub-type or definition GUID");
  c->add_option("--text", o.text, "depex expression, UI name or version string");
  // The upper bound is the largest 16-bit value, so 65535 parses and 65536 is rejected before any
  // action runs.
  c->add_option("--build", o.build, "version section build number")->check(CLI::Range(0, 0xFFFF));
  c->add_option("--compression", o.compression, "0 or 1")->check(CLI::Range(0, 1));
  c->add_option("--position-bits", o.positionBits,
                "type-1 streams: 4, the published form (default), or 5, the variant with the larger window")
      ->check(CLI::IsMember({4, 5}));
  // The range covers the two flag bits alone or together (1 | 2 = 3). attributesSet records that
  // the option was given, which tells an explicit 0 from an absent option.
  c->add_option("--attributes", o.attributes, "GUID-defined section attributes: 1 processing required, 2 auth status valid")
      ->check(CLI::Range(0, 3))
      ->each([&o](const std::string&) { o.attributesSet = true; });
  c->add_option("-o,--output", o.output)->required();
  c->callback([&run] { run = MakeSection; });
}

void AddFileAndVolume(CLI::App& app, Options& o, Run& run) {
  auto* ffs = app.add_subcommand("ffs", "build one FFS file from sections");
  ffs->add_option("--name", o.name, "file GUID")->required();
  ffs->add_option("--type", o.fileType, "file type name (PEIM, FREEFORM, RAW, ...)");
  ffs->add_option("-i,--input", o.inputs, "section files (the raw content for RAW)");
  ffs->add_flag("--no-checksum", o.noChecksum, "store the fixed data checksum");
  ffs->add_flag("--fixed", o.fixed, "FFS_ATTRIB_FIXED: the file must not move");
  ffs->add_option("--align", o.align, "data alignment the file's attributes state (1, 16, 128, 512, 1K, 4K ... 16M)");
  // FFS file state bits are stored relative to the erase polarity, so a file must be built with
  // the same value as the volume that will hold it.
  ffs->add_option("--erase-polarity", o.polarity)->check(CLI::Range(0, 1));
  ffs->add_option("-o,--output", o.output)->required();
  ffs->callback([&run] { run = MakeFile; });

  auto* fv = app.add_subcommand("fv", "build a firmware volume from FFS files");
  fv->add_option("-i,--input", o.inputs, "FFS files in order");
  // In VolumeSpec, size 0 means the smallest multiple of the block size that fits: with
  // 0x1000-byte blocks, contents ending at 0x1801 need 0x2000. A nonzero size must itself be a
  // multiple of the block size.
  fv->add_option("--size", o.size, "FvLength (0: fit)");
  fv->add_option("--block-size", o.blockSize);
  fv->add_option("--fv-name", o.fvName, "adds an extended header");
  fv->add_option("--erase-polarity", o.polarity)->check(CLI::Range(0, 1));
  fv->add_option("-o,--output", o.output)->required();
  fv->callback([&run] { run = MakeVolume; });
}

void AddInspect(CLI::App& app, Options& o, Run& run) {
  auto* c = app.add_subcommand("inspect", "print an image as a tree (exit 3 when damage is found)");
  c->add_option("image", o.input)->required();
  const char* limit = "bytes that expanding compressed sections may take in all (default 256 MiB)";
  c->add_option("--expand-limit", o.expandLimit, limit);
  c->callback([&run] { run = Inspect; });

  auto* m = app.add_subcommand("map", "draw a flash image as an SVG picture: volumes to scale, flags, fill");
  m->add_option("image", o.input)->required();
  m->add_option("-o,--output", o.output, "SVG file to write")->required();
  m->add_option("--expand-limit", o.expandLimit, limit);
  m->callback([&run] { run = Map; });
}

void AddMeasure(CLI::App& app, Options& o, Run& run) {
  auto* c = app.add_subcommand("measure", "predict a normal boot's PCR 0 events and final PCR 0 values");
  c->add_option("image", o.input)->required();
  // The list stays one string here and is split by Banks in measure_command.cpp, whose default for
  // an empty string must stay in step with this help text.
  c->add_option("--banks", o.banks, "PCR banks, e.g. sha256 or sha1,sha256,sha384 (default: all four)");
  c->callback([&run] { run = Measure; });
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"fwimage: build and inspect PI firmware images"};
  // Exactly one subcommand is required; a bare call fails in the parse instead of reaching the
  // null run below.
  app.require_subcommand(1);
  // The registered options and callbacks keep references to o and run, so both must outlive the
  // parse.
  Options o;
  Run run = nullptr;
  AddFlash(app, o, run);
  AddImageTools(app, o, run);
  AddSection(app, o, run);
  AddFileAndVolume(app, o, run);
  AddInspect(app, o, run);
  AddMeasure(app, o, run);
  // On a parse error or a help request the macro prints the message and returns from main with
  // CLI11's exit code, so no action starts.
  CLI11_PARSE(app, argc, argv);
  try {
    // An action's own result becomes the exit code, which is how inspect can report damage with 3.
    // The 2 covers a parse that selected no action, and exceptions end as 1.
    return run ? run(o) : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fwimage: %s\n", e.what());
    return 1;
  }
}
