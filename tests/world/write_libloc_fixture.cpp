// Writes the tests' world as a libloc database, for the window test: write_libloc_fixture OUT.db
#include <exception>
#include <iostream>

#include "tests/world/libloc_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_libloc_fixture OUT.db\n";
    return 2;
  }
  try {
    testing_support::WriteLibloc(argv[1], testing_support::WorldFixture());
  } catch (const std::exception& failure) {
    std::cerr << "write_libloc_fixture: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
