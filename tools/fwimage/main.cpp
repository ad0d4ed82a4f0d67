// fwimage: builds and inspects PI firmware images.
#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"fwimage: build and inspect PI firmware images"};
  app.require_subcommand(1);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
