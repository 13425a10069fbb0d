/*
 * Keeps the displays a bone may show and swaps the shown one. Each DecorativeDisplay retains its
 * node, description and collider detector through replaceRetained. DisplayManager fills its list
 * from the bone's descriptions through DisplayFactory. Every change of the shown entry ends in
 * setCurrentDecorativeDisplay, which turns collider detectors off and on, releases the old render
 * node and retains the new one, links or unlinks a nested armature with the bone, and tells the
 * owning bone which skin it now shows. An index of −1 means nothing is shown, and an unchanged
 * index is skipped, so callers that must re-show an entry first set the index to −1.
 */
#include "kite/editor-data/DisplayManager.h"

#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/base/Log.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/Bone.h"
#include "kite/editor-data/DisplayFactory.h"
#include "kite/editor-data/Skin.h"

namespace studio {

namespace {

// Swaps a retained pointer. Equal pointers return at once. The new value is retained before the
// old one is released, so the new value survives even when releasing the old one drops the last
// other reference to it. Null is allowed on either side.
template <class T>
void replaceRetained(T*& field, T* value) {
  if (field == value) return;
  if (value != nullptr) value->retain();
  if (field != nullptr) field->release();
  field = value;
}

}  // namespace

DecorativeDisplay* DecorativeDisplay::create() {
  auto* display = new DecorativeDisplay();
  return kite::autoreleasedOrNull(display, display->init());
}

// Releases each of the three references taken by the setters.
DecorativeDisplay::~DecorativeDisplay() {
  if (_display != nullptr) _display->release();
  if (_displayData != nullptr) _displayData->release();
  if (_colliderDetector != nullptr) _colliderDetector->release();
}

void DecorativeDisplay::setDisplay(kite::Node* display) { replaceRetained(_display, display); }

void DecorativeDisplay::setDisplayData(DisplayData* data) { replaceRetained(_displayData, data); }

void DecorativeDisplay::setColliderDetector(ColliderDetector* detector) {
  replaceRetained(_colliderDetector, detector);
}

DisplayManager* DisplayManager::create(Bone* bone) {
  auto* manager = new DisplayManager();
  return kite::autoreleasedOrNull(manager, manager->init(bone));
}

// The shown node is detached, released and forgotten. The owning bone is told to drop its skin
// pointer, so it no longer points at the node this manager held.
DisplayManager::~DisplayManager() {
  _decoDisplayList.clear();
  if (_displayRenderNode != nullptr) {
    _displayRenderNode->removeFromParentAndCleanup(true);
    _displayRenderNode->release();
    _displayRenderNode = nullptr;
    if (_owner != nullptr) _owner->setDisplaySkin(nullptr);
  }
}

// Logs on every call made without a bone, not only the first.
bool DisplayManager::hasBone() const {
  if (_bone == nullptr) kite::log("armature: a display manager without a bone shows nothing");
  return _bone != nullptr;
}

bool DisplayManager::init(Bone* bone) {
  // A null bone fails before any state is touched.
  if (bone == nullptr) return false;
  _bone = bone;
  initDisplayList(bone->getBoneData());
  return true;
}

void DisplayManager::initDisplayList(BoneData* boneData) {
  // The display shown belongs to the list replaced here: it is hidden first, so that nothing
  // keeps pointing into the old list.
  if (_currentDecoDisplay != nullptr) setCurrentDecorativeDisplay(nullptr);
  // Resetting the index to −1 means a later changeDisplayWithIndex with the former index shows the
  // new list's entry instead of returning early as unchanged.
  _displayIndex = -1;
  _decoDisplayList.clear();
  if (boneData == nullptr) return;
  // Each description is stored as given, not copied as DisplayFactory::addDisplay does, and its
  // node is built at once. Null bone data leaves the list empty.
  for (DisplayData* displayData : boneData->displayDatas) {
    DecorativeDisplay* deco = DecorativeDisplay::create();
    deco->setDisplayData(displayData);
    DisplayFactory::createDisplay(_bone, deco);
    _decoDisplayList.pushBack(deco);
  }
}

void DisplayManager::addDisplay(DisplayData* displayData, int index) {
  if (displayData == nullptr || !hasBone()) return;
  DecorativeDisplay* deco = nullptr;
  // An index inside the list refills that entry. Any negative index, or one at or past the end,
  // appends, so the new entry lands at the end rather than at `index`.
  if (index >= 0 && index < _decoDisplayList.size()) {
    deco = _decoDisplayList.at(index);
  } else {
    deco = DecorativeDisplay::create();
    _decoDisplayList.pushBack(deco);
  }
  DisplayFactory::addDisplay(_bone, deco, displayData);
  // The shown entry was refilled, so the index drops to −1 first, because changeDisplayWithIndex
  // returns early for the current index. Example: with entry 2 shown, addDisplay(data, 2) refills
  // entry 2, sets the index to −1, and changing to 2 swaps the new node in.
  if (index == _displayIndex) {
    _displayIndex = -1;
    changeDisplayWithIndex(index, false);
  }
}

void DisplayManager::addDisplay(kite::Node* display, int index) {
  if (!hasBone()) return;
  DecorativeDisplay* deco = nullptr;
  if (index >= 0 && index < _decoDisplayList.size()) {
    deco = _decoDisplayList.at(index);
  } else {
    deco = DecorativeDisplay::create();
    _decoDisplayList.pushBack(deco);
  }

  DisplayData* displayData = nullptr;
  // The node's kind picks the description's kind. A skin is tied to the bone and gets its anchor
  // and collider detector the same way a factory-built sprite does.
  if (auto* skin = dynamic_cast<Skin*>(display)) {
    skin->setBone(_bone);
    auto* spriteData = SpriteDisplayData::create();
    displayData = spriteData;
    DisplayFactory::initSpriteDisplay(_bone, deco, skin->getDisplayName(), skin);
    // The skin keeps the offset of the sprite display it replaces, or of the nearest earlier
    // sprite display of the list.
    const SpriteDisplayData* model = dynamic_cast<SpriteDisplayData*>(deco->getDisplayData());
    // The scan starts at the list's second-to-last entry, which sits just before an appended
    // entry, and moves toward the front. The model points into descriptions the list still holds,
    // which is why the copy happens before setDisplayData below releases the replaced description.
    for (ssize_t i = _decoDisplayList.size() - 2; model == nullptr && i >= 0; --i) {
      model = dynamic_cast<SpriteDisplayData*>(_decoDisplayList.at(i)->getDisplayData());
    }
    if (model != nullptr) {
      spriteData->skinData.copy(&model->skinData);
      skin->setSkinData(model->skinData);
    } else {
      // With no sprite description anywhere, the skin gets a default offset.
      skin->setSkinData(BaseData());
    }
  } else if (auto* particles = dynamic_cast<kite::ParticleSystemQuad*>(display)) {
    displayData = ParticleDisplayData::create();
    // The system is detached, cleaned up and given the armature through setParent, the same steps
    // the factory's particle builder takes.
    particles->removeFromParentAndCleanup(true);
    particles->cleanup();
    if (_bone->getArmature() != nullptr) particles->setParent(_bone->getArmature());
  } else if (auto* armature = dynamic_cast<Armature*>(display)) {
    auto* armatureData = ArmatureDisplayData::create();
    armatureData->displayName = armature->getName();
    displayData = armatureData;
    armature->setParentBone(_bone);
  } else {
    displayData = DisplayData::create();
  }

  deco->setDisplay(display);
  deco->setDisplayData(displayData);
  // As in the other overload, dropping the index to −1 makes the refilled shown entry appear
  // again.
  if (index == _displayIndex) {
    _displayIndex = -1;
    changeDisplayWithIndex(index, false);
  }
}

void DisplayManager::removeDisplay(int index) {
  if (index < 0 || index >= _decoDisplayList.size()) {
    kite::log("armature: bone \"%s\" has no display %d to remove",
              _bone != nullptr ? kite::loggedText(_bone->getName()).c_str() : "", index);
    return;
  }
  // Removing the shown entry hides it first, so no collider stays active and no node stays
  // retained for an entry that has left the list.
  if (index == _displayIndex) {
    setCurrentDecorativeDisplay(nullptr);
    _displayIndex = -1;
  }
  _decoDisplayList.erase(index);
}

void DisplayManager::changeDisplayWithIndex(int index, bool force) {
  if (!hasBone()) return;
  // The force flag is stored even when the index turns out to be unchanged.
  _forceChangeDisplay = force;
  // Anything below −1, or at or past the list's end, is treated as −1, which hides the display.
  if (index >= _decoDisplayList.size() || index < -1) {
    // Once per index: a looping movement comes back to the same key frame again and again.
    if (_missingDisplaysReported.insert(index).second) {
      kite::log("armature: bone \"%s\" has no display %d; hiding it",
                _bone != nullptr ? kite::loggedText(_bone->getName()).c_str() : "", index);
    }
    index = -1;
  }
  // Equal indices are a no-op, which is why refills set _displayIndex to −1 first.
  if (_displayIndex == index) return;
  _displayIndex = index;

  if (index < 0) {
    // Hiding detaches the shown node before setCurrentDecorativeDisplay releases it.
    if (_displayRenderNode != nullptr) _displayRenderNode->removeFromParentAndCleanup(true);
    setCurrentDecorativeDisplay(nullptr);
    return;
  }
  setCurrentDecorativeDisplay(_decoDisplayList.at(index));
}

void DisplayManager::changeDisplayWithName(const std::string& name, bool force) {
  // The first entry in list order whose description has the name wins. No match leaves both the
  // shown display and the force flag unchanged.
  for (ssize_t i = 0; i < _decoDisplayList.size(); ++i) {
    DisplayData* data = _decoDisplayList.at(i)->getDisplayData();
    if (data != nullptr && data->displayName == name) {
      changeDisplayWithIndex(static_cast<int>(i), force);
      return;
    }
  }
}

void DisplayManager::setCurrentDecorativeDisplay(DecorativeDisplay* decoDisplay) {
  // Only the current entry's detector is active: the old one is turned off before the pointer
  // moves, and the new one is turned on after.
  if (_currentDecoDisplay != nullptr && _currentDecoDisplay->getColliderDetector() != nullptr) {
    _currentDecoDisplay->getColliderDetector()->setActive(false);
  }
  _currentDecoDisplay = decoDisplay;
  if (_currentDecoDisplay != nullptr && _currentDecoDisplay->getColliderDetector() != nullptr) {
    _currentDecoDisplay->getColliderDetector()->setActive(true);
  }

  kite::Node* renderNode =
      _currentDecoDisplay != nullptr ? _currentDecoDisplay->getDisplay() : nullptr;
  // The field is cleared before the old node is detached and released, and a nested armature is
  // first unlinked from the bone, so nothing reads a node on its way out.
  if (_displayRenderNode != nullptr) {
    kite::Node* old = _displayRenderNode;
    _displayRenderNode = nullptr;
    if (dynamic_cast<Armature*>(old) != nullptr && _bone != nullptr)
      _bone->setChildArmature(nullptr);
    old->removeFromParentAndCleanup(true);
    old->release();
  }

  _displayRenderNode = renderNode;
  // The owner's skin is cleared on every change and set again only for a sprite display, so any
  // other kind leaves the bone with no skin pointer.
  if (_owner != nullptr) _owner->setDisplaySkin(nullptr);
  if (_displayRenderNode == nullptr) {
    _displayType = CS_DISPLAY_MAX;
    return;
  }
  // A nested armature is linked both ways with the bone. A particle system restarts each time it
  // is shown.
  if (auto* armature = dynamic_cast<Armature*>(_displayRenderNode)) {
    if (_bone != nullptr) _bone->setChildArmature(armature);
    armature->setParentBone(_bone);
  } else if (auto* particles = dynamic_cast<kite::ParticleSystemQuad*>(_displayRenderNode)) {
    particles->resetSystem();
  }
  // The new node takes the bone's displayed color and opacity, and this manager's stored
  // visibility.
  if (_bone != nullptr) {
    _displayRenderNode->setColor(_bone->getDisplayedColor());
    _displayRenderNode->setOpacity(_bone->getDisplayedOpacity());
  }
  // Retained here, and released when it is replaced or when the manager is destroyed.
  _displayRenderNode->retain();
  _displayRenderNode->setVisible(_visible);
  DisplayData* data = _currentDecoDisplay->getDisplayData();
  // The type comes from the description, not from the node. An entry without a description counts
  // as CS_DISPLAY_MAX, which getDisplayRenderNodeType reports and containPoint rejects.
  _displayType = data != nullptr ? data->displayType : CS_DISPLAY_MAX;
  if (_displayType == CS_DISPLAY_SPRITE && _owner != nullptr) {
    _owner->setDisplaySkin(dynamic_cast<Skin*>(_displayRenderNode));
  }
}

DecorativeDisplay* DisplayManager::getDecorativeDisplayByIndex(int index) const {
  if (index < 0 || index >= _decoDisplayList.size()) return nullptr;
  return _decoDisplayList.at(index);
}

kite::Size DisplayManager::getContentSize() const {
  return _displayRenderNode != nullptr ? _displayRenderNode->getContentSize() : kite::Size(0, 0);
}

kite::Rect DisplayManager::getBoundingBox() const {
  return _displayRenderNode != nullptr ? _displayRenderNode->getBoundingBox()
                                       : kite::Rect(0, 0, 0, 0);
}

kite::Point DisplayManager::getAnchorPoint() const {
  return _displayRenderNode != nullptr ? _displayRenderNode->getAnchorPoint() : kite::Point(0, 0);
}

kite::Point DisplayManager::getAnchorPointInPoints() const {
  return _displayRenderNode != nullptr ? _displayRenderNode->getAnchorPointInPoints()
                                       : kite::Point(0, 0);
}

void DisplayManager::setVisible(bool visible) {
  // While nothing is shown, the call returns before storing the flag, so a node shown later gets
  // the earlier visibility, not this one.
  if (_displayRenderNode == nullptr) return;
  _visible = visible;
  _displayRenderNode->setVisible(visible);
}

bool DisplayManager::containPoint(const kite::Point& point) const {
  // Only a visible, shown sprite display can be hit.
  if (!_visible || _displayIndex < 0 || _displayRenderNode == nullptr ||
      _displayType != CS_DISPLAY_SPRITE) {
    return false;
  }
  // The skin itself is the node whose content rectangle the hit test uses.
  const kite::Point inNode = _displayRenderNode->convertToNodeSpace(point);
  // The test rectangle runs from the node's origin to its content size. Example: with content of
  // 40 by 20, a world point that maps to (39, 5) hits, and one that maps to (41, 5) misses.
  const kite::Size size = _displayRenderNode->getContentSize();
  return kite::Rect(0, 0, size.width, size.height).containsPoint(inNode);
}

}  // namespace studio
