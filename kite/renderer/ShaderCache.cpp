/*
 * Keeps a map from key strings to linked GL programs, filled on first use with the entries of
 * builtinShaders(). getInstance creates and initialises the single cache lazily. loadDefaultShader
 * compiles one entry, binds its attribute slots and links it. reloadDefaultShaders reruns that on
 * the objects already stored, so holders keep the same pointers. Each stored program carries one
 * retain, taken in addProgram and given back in the destructor.
 */
#include "kite/renderer/ShaderCache.h"

#include "kite/base/Log.h"
#include "kite/renderer/BuiltinShaders.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"

namespace kite {

namespace {

ShaderCache* sharedShaderCache = nullptr;

}  // namespace

ShaderCache* ShaderCache::getInstance() {
  if (!sharedShaderCache) {
    sharedShaderCache = new ShaderCache();
    sharedShaderCache->init();
  }
  return sharedShaderCache;
}

void ShaderCache::destroyInstance() {
  // Clearing the pointer makes the next getInstance build and load a fresh cache.
  if (sharedShaderCache) sharedShaderCache->release();
  sharedShaderCache = nullptr;
}

ShaderCache::ShaderCache() { _programs.max_load_factor(1.0f); }

ShaderCache::~ShaderCache() {
  for (auto& [key, program] : _programs) program->release();
  _programs.clear();
}

bool ShaderCache::init() {
  loadDefaultShaders();
  return true;
}

void ShaderCache::loadDefaultShaders() {
  const auto shaders = builtinShaders();
  for (int type = 0; type < int(shaders.size()); ++type) {
    auto* program = new GLProgram();
    if (loadDefaultShader(program, type)) {
      addProgram(program, shaders[size_t(type)].key);
    } else {
      log("ShaderCache: built-in program %s cannot be built", shaders[size_t(type)].key);
    }
    // Gives back the reference from new whether or not the program was stored, so a stored program
    // is held by the cache's retain alone.
    program->release();
  }
}

void ShaderCache::reloadDefaultShaders() {
  const auto shaders = builtinShaders();
  for (int type = 0; type < int(shaders.size()); ++type) {
    GLProgram* program = getProgram(shaders[size_t(type)].key);
    // Keys never stored, such as programs that failed at load time, are skipped rather than built
    // anew.
    if (!program) continue;
    program->reset();
    if (!loadDefaultShader(program, type)) {
      log("ShaderCache: built-in program %s cannot be rebuilt", shaders[size_t(type)].key);
    }
  }
}

bool ShaderCache::loadDefaultShader(GLProgram* program, int type) {
  const BuiltinShader& shader = builtinShaders()[size_t(type)];
  if (!program->initWithByteArrays(shader.vertexSource, shader.fragmentSource)) return false;
  // Bindings are made before link, since GL applies attribute bindings only when the program is
  // linked.
  if (shader.attributes & GL::VERTEX_ATTRIB_FLAG_POSITION) {
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_POSITION,
                                GLProgram::VERTEX_ATTRIB_POSITION);
  }
  if (shader.attributes & GL::VERTEX_ATTRIB_FLAG_COLOR) {
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR);
  }
  if (shader.attributes & GL::VERTEX_ATTRIB_FLAG_TEX_COORDS) {
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_TEX_COORD,
                                GLProgram::VERTEX_ATTRIB_TEX_COORDS);
  }
  if (!program->link()) return false;
  program->updateUniforms();
  return true;
}

GLProgram* ShaderCache::getProgram(const std::string& key) const {
  auto found = _programs.find(key);
  return found != _programs.end() ? found->second : nullptr;
}

void ShaderCache::addProgram(GLProgram* program, const std::string& key) {
  // The first program stored under a key wins; a null program or a duplicate key is not retained.
  if (!program || _programs.count(key)) return;
  program->retain();
  _programs.emplace(key, program);
}

}  // namespace kite
