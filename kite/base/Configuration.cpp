/*
 * Keeps a single record of engine settings and GPU capabilities in a value map. The "kite.*"
 * entries are stored once when the instance is made, and the "gl.*" entries each time
 * gatherGPUInfo runs. gatherGPUInfo copies the GL strings and limits first, then sets each
 * capability flag through gatherExtension, which stores the same answer under its key. Extension
 * checks are substring searches of that copied text, so they need gatherGPUInfo to have run.
 */
#include "kite/base/Configuration.h"

#include <GLES2/gl2.h>

#include <cstdlib>

namespace kite {

namespace {

Configuration* sharedConfiguration = nullptr;

// GL_MAX_SAMPLES, a limit from multisampling extensions and later GL ES versions.
constexpr GLenum kMaxSamples = 0x8D57;

std::string glText(GLenum name) {
  const GLubyte* text = glGetString(name);
  // A null string, as with no current context, becomes empty text, so later extension searches
  // find nothing.
  return text ? reinterpret_cast<const char*>(text) : "";
}

int glLimit(GLenum name) {
  // Starts at 0 so that a query the GL does not fill leaves 0.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The major number of a version text "OpenGL ES <major>.<minor> ...", or 0.
int glesMajorVersion(const std::string& version) {
  const std::string prefix = "OpenGL ES ";
  // "OpenGL ES 3.1 Mesa" gives atoi("3.1 Mesa") = 3. A desktop text such as "4.6 ..." lacks the
  // prefix and gives 0.
  if (version.compare(0, prefix.size(), prefix) != 0) return 0;
  return std::atoi(version.c_str() + prefix.size());
}

}  // namespace

const char* kiteVersion() { return "kite 3.0"; }

Configuration* Configuration::getInstance() {
  if (!sharedConfiguration) {
    sharedConfiguration = new Configuration();
    sharedConfiguration->init();
  }
  return sharedConfiguration;
}

void Configuration::destroyInstance() {
  // Drops the instance's reference rather than deleting it. Clearing the pointer makes the next
  // getInstance build and init a new one.
  if (sharedConfiguration) sharedConfiguration->release();
  sharedConfiguration = nullptr;
}

bool Configuration::init() {
  _valueDict["kite.version"] = Value(kiteVersion());
  _valueDict["kite.compiled_with_profiler"] = Value(false);
  _valueDict["kite.compiled_with_gl_state_cache"] = Value(true);
  _valueDict["kite.build_type"] = Value("RELEASE");
  return true;
}

void Configuration::gatherGPUInfo() {
  _valueDict["gl.vendor"] = Value(glText(GL_VENDOR));
  _valueDict["gl.renderer"] = Value(glText(GL_RENDERER));
  const std::string version = glText(GL_VERSION);
  _valueDict["gl.version"] = Value(version);
  _glExtensions = glText(GL_EXTENSIONS);

  _maxTextureSize = glLimit(GL_MAX_TEXTURE_SIZE);
  _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
  _maxTextureUnits = glLimit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
  // Asking a context that lacks the samples limit would leave a GL error behind.
  const bool hasSamplesLimit =
      glesMajorVersion(version) >= 3 || _glExtensions.find("multisample") != std::string::npos;
  _maxSamplesAllowed = hasSamplesLimit ? glLimit(kMaxSamples) : 0;
  _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

  _supportsETC1 = gatherExtension("gl.supports_ETC1", "GL_OES_compressed_ETC1_RGB8_texture");
  _supportsS3TC = gatherExtension("gl.supports_S3TC", "GL_EXT_texture_compression_s3tc");
  _supportsATITC = gatherExtension("gl.supports_ATITC", "GL_AMD_compressed_ATC_texture");
  _supportsPVRTC = gatherExtension("gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc");
  // NPOT is reported as supported on every context, without asking the GL.
  _supportsNPOT = true;
  _valueDict["gl.supports_NPOT"] = Value(true);
  _supportsBGRA8888 = gatherExtension("gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888");
  _supportsDiscardFramebuffer =
      gatherExtension("gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer");
  // Matched as a substring, so any extension whose name contains "vertex_array_object" counts.
  _supportsShareableVAO = gatherExtension("gl.supports_vertex_array_object", "vertex_array_object");
}

bool Configuration::gatherExtension(const char* key, const char* extension) {
  const bool supported = checkForGLExtension(extension);
  _valueDict[key] = Value(supported);
  return supported;
}

bool Configuration::checkForGLExtension(const std::string& name) const {
  // A plain substring search: a name found inside a longer extension name also counts. Empty text,
  // from before gathering or from a null GL string, always answers false.
  return !_glExtensions.empty() && _glExtensions.find(name) != std::string::npos;
}

Value Configuration::getValue(const std::string& key, const Value& defaultValue) const {
  auto found = _valueDict.find(key);
  // Returns a copy of the stored value, or of defaultValue when the key is missing.
  return found != _valueDict.end() ? found->second : defaultValue;
}

// Wraps the whole map in one Value so that its description renders every entry.
std::string Configuration::getInfo() const { return Value(_valueDict).getDescription(); }

}  // namespace kite
