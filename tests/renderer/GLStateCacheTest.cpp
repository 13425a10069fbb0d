// The GL state cache: redundant changes never reach GL, invalidation makes the next
// change reach it again. Each test changes GL behind the cache's back and reads the real
// state back to tell a skipped call from a made one.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "RenderingFixture.h"
#include "kite/renderer/GLExtensions.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/ShaderCache.h"

namespace {

namespace GL = kite::GL;

GLint glInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

GLint textureOnUnit(GLuint unit) {
  const GLint active = glInteger(GL_ACTIVE_TEXTURE);
  glActiveTexture(GL_TEXTURE0 + unit);
  const GLint bound = glInteger(GL_TEXTURE_BINDING_2D);
  glActiveTexture(GLenum(active));
  return bound;
}

bool attribEnabled(GLuint index) {
  GLint enabled = 0;
  glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  return enabled != 0;
}

using GLStateCache = test::RenderingTest;

TEST_F(GLStateCache, UseProgramSkipsTheCurrentProgramUntilInvalidated) {
  kite::ShaderCache* cache = kite::ShaderCache::getInstance();
  const GLuint program =
      cache->getProgram(kite::GLProgram::SHADER_NAME_POSITION_COLOR)->getProgram();

  GL::useProgram(program);
  EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), GLint(program));
  glUseProgram(0);  // behind the cache's back
  GL::useProgram(program);
  EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0) << "a redundant useProgram reached GL";

  GL::invalidateStateCache();
  GL::useProgram(program);
  EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), GLint(program));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLStateCache, BlendFuncTogglesBlendingAndSkipsRepeats) {
  GL::blendFunc(GL_ONE, GL_ZERO);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
  EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);

  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "a repeated blend function reached GL";
  EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_ONE);

  GL::invalidateStateCache();
  GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
}

TEST_F(GLStateCache, TexturesAreCachedPerUnit) {
  GLuint texture = whiteTexture();
  GL::bindTexture2D(0);

  GL::bindTexture2DN(1, texture);
  EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
  GL::bindTexture2D(texture);
  EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(textureOnUnit(0), GLint(texture));
  EXPECT_EQ(textureOnUnit(1), GLint(texture));

  // Skipped while cached: unit 0 stays unbound after being cleared behind the cache.
  glBindTexture(GL_TEXTURE_2D, 0);
  GL::bindTexture2D(texture);
  EXPECT_EQ(textureOnUnit(0), 0);
  GL::invalidateStateCache();
  GL::bindTexture2D(texture);
  EXPECT_EQ(textureOnUnit(0), GLint(texture));
}

TEST_F(GLStateCache, DeletedTextureIsForgottenOnEveryUnit) {
  GLuint texture = whiteTexture();
  GL::bindTexture2D(0);
  GL::bindTexture2DN(1, texture);
  GL::bindTexture2D(texture);

  GL::deleteTexture(texture);
  EXPECT_EQ(textureOnUnit(0), 0);
  EXPECT_EQ(textureOnUnit(1), 0);

  // The name may come back for a new texture (binding an unused name makes one); it must
  // then be bound on unit 1 too, not taken for the deleted one.
  GL::bindTexture2DN(1, texture);
  EXPECT_EQ(textureOnUnit(1), GLint(texture));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLStateCache, EnableVertexAttribsSetsExactlyTheFlaggedAttributes) {
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_TEX_COORDS);
  EXPECT_TRUE(attribEnabled(0));
  EXPECT_FALSE(attribEnabled(1));
  EXPECT_TRUE(attribEnabled(2));

  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_COLOR);
  EXPECT_FALSE(attribEnabled(0));
  EXPECT_TRUE(attribEnabled(1));
  EXPECT_FALSE(attribEnabled(2));

  // Cached: a repeat does not touch attribute 1 disabled behind the cache's back.
  glDisableVertexAttribArray(1);
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_COLOR);
  EXPECT_FALSE(attribEnabled(1));
  GL::invalidateStateCache();  // all flags off: enabling 1 reaches GL again
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_COLOR);
  EXPECT_TRUE(attribEnabled(1));
}

TEST_F(GLStateCache, BindVAOIsCachedAndEnableVertexAttribsUnbindsIt) {
  if (!kite::glext::hasVertexArrayObjects()) {
    GTEST_SKIP() << "the context has no vertex array objects";
  }
  GLuint vao = 0;
  kite::glext::vertexArrays().genVertexArrays(1, &vao);
  GL::bindVAO(vao);
  EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING_OES), GLint(vao));

  kite::glext::vertexArrays().bindVertexArray(0);
  GL::bindVAO(vao);
  EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING_OES), 0) << "a redundant bind reached GL";

  kite::glext::vertexArrays().bindVertexArray(vao);
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_NONE);
  EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING_OES), 0);
  kite::glext::vertexArrays().deleteVertexArrays(1, &vao);
}

}  // namespace
