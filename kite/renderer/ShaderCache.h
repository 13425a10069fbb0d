#pragma once

#include <string>
#include <unordered_map>

#include "kite/base/Ref.h"

namespace kite {

class GLProgram;

// The engine's fifteen built-in shader programs, and programs that scripts add, by key
// (see GLProgram::SHADER_NAME_*). The cache holds one reference to every program it
// stores; callers of `getProgram` retain the programs they keep. Main thread only.
class ShaderCache : public Ref {
 public:
  // The singleton, built with the default programs on first use.
  static ShaderCache* getInstance();
  // Releases the singleton and every program in it; the next getInstance builds anew.
  static void destroyInstance();

  // An empty cache, without the default programs.
  ShaderCache();
  ~ShaderCache() override;

  bool init();
  // Builds the fifteen built-in programs and stores each under its key (a key already
  // present keeps its program). A program that fails to build is logged and not stored.
  void loadDefaultShaders();
  // Builds every stored built-in program again in the same object (after the GL context
  // was lost), so nodes holding them keep valid references.
  void reloadDefaultShaders();

  // The stored program, or null. Not retained for the caller.
  GLProgram* getProgram(const std::string& key) const;
  // Retains and stores program under key, unless the key is present already.
  void addProgram(GLProgram* program, const std::string& key);

 private:
  bool loadDefaultShader(GLProgram* program, int type);

  std::unordered_map<std::string, GLProgram*> _programs;
};

}  // namespace kite
