#include <iostream>
#include <string>
#include <vector>

#include "server/cli/Cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kelvra::server::RunCommand(args, std::cout, std::cerr, std::cin);
}
