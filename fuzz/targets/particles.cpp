// Particle lists: ParticleSystemQuad::create over an arbitrary property-list file (in one
// headless GL context per process, for the textures), then a few updates of the system.
// The file's folder holds the particle fixtures' "dot.png", so that lists may name it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "kite/2d/particles/ParticleSystem.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/base/Value.h"
#include "kite/platform/linux/PropertyList.h"
#include "support/FuzzSupport.h"

namespace {

// The capacity a list asks for, within the engine's cap, as the system reads it.
size_t capacityOf(const uint8_t* data, size_t size) {
  kite::Value root;
  if (!kite::readPropertyList(reinterpret_cast<const char*>(data), size, &root) ||
      root.getType() != kite::Value::Type::MAP) {
    return 0;
  }
  const auto& map = root.asValueMap();
  const auto it = map.find("maxParticles");
  if (it == map.end()) return 0;
  const int count = it->second.asInt();
  return size_t(std::clamp(count, 0, kite::ParticleSystem::MAX_TOTAL_PARTICLES));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::initHeadlessDirector()) return 0;
  static const bool copied = [] {
    std::error_code error;
    std::filesystem::copy_file(fuzz::sourcePath("tests/fixtures/particles/dot.png"),
                               fuzz::scratchDir() + "dot.png",
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
  }();
  FUZZ_CHECK(copied);
  const std::string path = fuzz::writeScratchFile(
      "particle.plist", std::string_view(reinterpret_cast<const char*>(data), size));
  {
    fuzz::AllocationBudget budget(size, 4 * 1024 * 1024);
    const size_t perParticle =
        sizeof(kite::Particle) + sizeof(kite::V3F_C4B_T2F_Quad) + 6 * sizeof(GLushort);
    budget.allow(capacityOf(data, size) * perParticle * 2);
    kite::ParticleSystemQuad* system = kite::ParticleSystemQuad::create(path);
    if (system != nullptr) {
      FUZZ_CHECK(system->getTotalParticles() >= 0 &&
                 system->getTotalParticles() <= kite::ParticleSystem::MAX_TOTAL_PARTICLES);
      for (int i = 0; i < 3; ++i) {
        system->update(0.1f);
        FUZZ_CHECK(system->getParticleCount() >= 0 &&
                   system->getParticleCount() <= system->getTotalParticles());
      }
    }
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
