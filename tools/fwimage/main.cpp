// fwimage: builds and inspects PI firmware images.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "tools/fwimage/lib/depex.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/inspect.h"
#include "tools/fwimage/lib/layout.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

uint64_t Number(const std::string& text, const char* what) {
  size_t used = 0;
  uint64_t v = 0;
  try {
    v = std::stoull(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || text[0] == '-') throw Error(std::string(what) + ": not a number: '" + text + "'");
  return v;
}

EFI_GUID NamedGuid(const std::string& text) {
  auto g = ResolveGuid(text);
  if (!g) throw Error("not a GUID or known name: '" + text + "'");
  return *g;
}

struct Options {
  std::string layout, input, output, base, type = "raw", guid, text, name, fileType = "FREEFORM", size = "0",
                                                                         blockSize = "0x1000", fvName, map;
  std::vector<std::string> defines, inputs;
  int polarity = 1;
  bool noChecksum = false, te = false;
  unsigned compression = 0;
};

int Flash(const Options& o) {
  LayoutOptions lo;
  for (const auto& d : o.defines) {
    size_t eq = d.find('=');
    if (eq == std::string::npos || eq == 0) throw Error("-D expects NAME=VALUE, got '" + d + "'");
    lo.defines[d.substr(0, eq)] = d.substr(eq + 1);
  }
  FlashResult r = BuildFlashFromFile(o.layout, lo);
  WriteFile(o.output, r.image);
  if (!o.map.empty()) WriteFile(o.map, Bytes(r.map.begin(), r.map.end()));
  return 0;
}

int Te(const Options& o) {
  WriteFile(o.output, ConvertToTe(ReadFile(o.input)));
  return 0;
}

int Rebase(const Options& o) {
  WriteFile(o.output, RebaseImage(ReadFile(o.input), Number(o.base, "--base")));
  return 0;
}

int MakeSection(const Options& o) {
  const std::string& t = o.type;
  Bytes in = (t == "depex" || t == "ui") ? Bytes() : ReadFile(o.input);
  Bytes out;
  if (t == "raw") out = RawSection(in);
  else if (t == "pe32") out = Pe32Section(in);
  else if (t == "te") out = TeSection(in);
  else if (t == "fv") out = FvImageSection(in);
  else if (t == "freeform") out = FreeformSection(NamedGuid(o.guid), in);
  else if (t == "compress") out = CompressionSection(in, (uint8_t)o.compression);
  else if (t == "guid") out = GuidDefinedSection(NamedGuid(o.guid), in);
  else if (t == "depex") out = DepexSectionFromText(o.text);
  else if (t == "ui") out = UserInterfaceSection(o.text);
  else throw Error("unknown section type '" + t + "'");
  WriteFile(o.output, out);
  return 0;
}

int MakeFile(const Options& o) {
  FileSpec s;
  s.name = NamedGuid(o.name);
  auto type = FileTypeFromName(o.fileType);
  if (!type) throw Error("unknown file type '" + o.fileType + "'");
  s.type = *type;
  s.checksumData = !o.noChecksum;
  std::vector<Bytes> sections;
  for (const auto& path : o.inputs) sections.push_back(ReadFile(path));
  s.data = s.type == EFI_FV_FILETYPE_RAW ? (sections.empty() ? Bytes() : sections[0]) : SectionStream(sections);
  WriteFile(o.output, BuildFile(s, o.polarity == 1));
  return 0;
}

// Built files go back into specs so the volume builder can lay them out.
FileSpec FileSpecOf(const Bytes& f, const std::string& path) {
  if (f.size() < 24) throw Error(path + ": not an FFS file");
  FileSpec s;
  s.name = GuidAt(f, 0);
  s.type = f[18];
  s.attributes = (uint8_t)(f[19] & ~FFS_ATTRIB_CHECKSUM);
  s.checksumData = f[19] & FFS_ATTRIB_CHECKSUM;
  uint32_t size = U32At(f, 20) & 0xFFFFFF;
  if (size < 24 || size > f.size()) throw Error(path + ": file size field " + std::to_string(size) + " does not match");
  s.data = Slice(f, 24, size - 24);
  return s;
}

int MakeVolume(const Options& o) {
  VolumeSpec v;
  v.erasePolarity = o.polarity == 1;
  v.size = Number(o.size, "--size");
  v.blockSize = (uint32_t)Number(o.blockSize, "--block-size");
  if (!o.fvName.empty()) v.fvName = NamedGuid(o.fvName);
  for (const auto& path : o.inputs) v.files.push_back({FileSpecOf(ReadFile(path), path)});
  WriteFile(o.output, Volume(v));
  return 0;
}

int Inspect(const Options& o) {
  Bytes image = ReadFile(o.input);
  ImageTree tree = ParseImage(image);
  std::cout << FormatTree(tree);
  return tree.problems.empty() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"fwimage: build and inspect PI firmware images"};
  app.require_subcommand(1);
  Options o;
  int (*run)(const Options&) = nullptr;

  auto* flash = app.add_subcommand("flash", "build a whole flash image from a layout description (TOML)");
  flash->add_option("layout", o.layout, "layout file")->required();
  flash->add_option("-o,--output", o.output, "flash image to write")->required();
  flash->add_option("-D,--define", o.defines, "NAME=VALUE for ${NAME} in layout paths");
  flash->add_option("--map", o.map, "write the placement summary here");
  flash->callback([&] { run = Flash; });

  auto* te = app.add_subcommand("te", "convert a PE32/PE32+ image to TE");
  te->add_option("input", o.input)->required();
  te->add_option("-o,--output", o.output)->required();
  te->callback([&] { run = Te; });

  auto* rebase = app.add_subcommand("rebase", "rebase an execute-in-place PE32 or TE image");
  rebase->add_option("input", o.input)->required();
  rebase->add_option("-o,--output", o.output)->required();
  rebase->add_option("--base", o.base, "address of the image's first byte in flash")->required();
  rebase->callback([&] { run = Rebase; });

  auto* section = app.add_subcommand("section", "build one section");
  section->add_option("-t,--type", o.type, "raw, pe32, te, fv, freeform, compress, guid, depex, ui");
  section->add_option("-i,--input", o.input, "body (not for depex and ui)");
  section->add_option("--guid", o.guid, "sub-type or definition GUID");
  section->add_option("--text", o.text, "depex expression or UI name");
  section->add_option("--compression", o.compression, "0 or 1")->check(CLI::Range(0, 1));
  section->add_option("-o,--output", o.output)->required();
  section->callback([&] { run = MakeSection; });

  auto* ffs = app.add_subcommand("ffs", "build one FFS file from sections");
  ffs->add_option("--name", o.name, "file GUID")->required();
  ffs->add_option("--type", o.fileType, "file type name (PEIM, FREEFORM, RAW, ...)");
  ffs->add_option("-i,--input", o.inputs, "section files (the raw content for RAW)");
  ffs->add_flag("--no-checksum", o.noChecksum, "store the fixed data checksum");
  ffs->add_option("--erase-polarity", o.polarity)->check(CLI::Range(0, 1));
  ffs->add_option("-o,--output", o.output)->required();
  ffs->callback([&] { run = MakeFile; });

  auto* fv = app.add_subcommand("fv", "build a firmware volume from FFS files");
  fv->add_option("-i,--input", o.inputs, "FFS files in order");
  fv->add_option("--size", o.size, "FvLength (0: fit)");
  fv->add_option("--block-size", o.blockSize);
  fv->add_option("--fv-name", o.fvName, "adds an extended header");
  fv->add_option("--erase-polarity", o.polarity)->check(CLI::Range(0, 1));
  fv->add_option("-o,--output", o.output)->required();
  fv->callback([&] { run = MakeVolume; });

  auto* inspect = app.add_subcommand("inspect", "print an image as a tree (exit 3 when damage is found)");
  inspect->add_option("image", o.input)->required();
  inspect->callback([&] { run = Inspect; });

  CLI11_PARSE(app, argc, argv);
  try {
    return run ? run(o) : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fwimage: %s\n", e.what());
    return 1;
  }
}
