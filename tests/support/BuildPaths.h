#pragma once

// Where this build's trees and programs are. They are defined in one file the build writes
// (BuildPaths.cpp in the build tree), so that no other unit's compile line or text carries an
// absolute path and a second checkout in another folder compiles to the same objects.
// Tests use the functions of support/SourcePath.h.

namespace test {

extern const char* const kSourceDir;
extern const char* const kBuildDir;
extern const char* const kProgram;
extern const char* const kPython3;

}  // namespace test
