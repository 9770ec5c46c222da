#pragma once

// The folders of this build, compiled into one generated source of their own so that the other
// test sources do not depend on where the tree was checked out (and share the compiler cache
// between checkouts).
namespace sapla::test {

/** tests/data of the source tree: the fixture files. */
const char* DataDir();
/** The build's bin folder: the program, its plug-ins and the test programs. */
const char* BinDir();
/** The root of the source tree. */
const char* SourceDir();

} // namespace sapla::test
