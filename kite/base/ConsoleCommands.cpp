// The built-in commands but "touch" and "upload", and what they print from the main thread.
#include <cstdio>

#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/Configuration.h"
#include "kite/base/Console.h"
#include "kite/base/ConsoleInternal.h"
#include "kite/base/Director.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// Sent by commandDirector for "help" or "-h"; each directive it lists is posted to the main
// thread, and none of them sends an answer back.
constexpr char kDirectorHelp[] =
    "available director directives:\n"
    "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU "
    "consumption\n"
    "\tend, exit this app.\n"
    "\tresume, resume all scheduled timers\n"
    "\tstop, Stops the animation. Nothing will be drawn.\n"
    "\tstart, Restart the animation again, Call this function only if [director stop] was "
    "called earlier\n";

}  // namespace

// The configuration text is read and sent from the main thread, and that job sends its own prompt,
// so the text, which arrives after runLine has answered, is still followed by one.
void Console::commandConfig(int fd, const std::string&) {
  performInMainThread([fd] {
    sendFormatted(fd, "%s", Configuration::getInstance()->getInfo().c_str());
    sendPrompt(fd);
  });
}

// Runs on the console thread and sets the flag directly: "on" or "off" changes it silently, and
// any other argument, the empty one included, only reports the current state.
void Console::commandDebugMsg(int fd, const std::string& args) {
  if (args == "on" || args == "off") {
    _sendDebugStrings = args == "on";
  } else {
    sendFormatted(fd, "Debug message is: %s\n", _sendDebugStrings ? "on" : "off");
  }
}

// An argument that matches no directive, the empty one included, does nothing and sends nothing.
void Console::commandDirector(int fd, const std::string& args) {
  if (args == "help" || args == "-h") {
    sendText(fd, kDirectorHelp);
  } else if (args == "pause") {
    performInMainThread([] { Director::getInstance()->pause(); });
  } else if (args == "resume") {
    performInMainThread([] { Director::getInstance()->resume(); });
  } else if (args == "stop") {
    performInMainThread([] { Director::getInstance()->stopAnimation(); });
  } else if (args == "start") {
    performInMainThread([] { Director::getInstance()->startAnimation(); });
  } else if (args == "end") {
    performInMainThread([] { Director::getInstance()->end(); });
  }
}

// Setting DONE stops handleInput from taking further lines and keeps runLine from sending a prompt
// after this command. The input is cleared and the handled count is reset to zero, so the count
// matches the emptied buffer.
void Console::commandExit(int fd, const std::string&) {
  // Answers still waiting are written before the connection closes.
  Client* client = findClient(fd);
  // A client that is already gone is left alone.
  if (!client) return;
  client->inputEnded = true;
  client->reading = Reading::DONE;
  client->input.clear();
  client->handled = 0;
}

// "flush" purges the cache on the main thread. No argument lists the state through printFileUtils
// on the main thread. Anything else is refused at once from the console thread.
void Console::commandFileUtils(int fd, const std::string& args) {
  if (args == "flush") {
    performInMainThread([] {
      if (FileUtils* fileUtils = FileUtils::getInstance()) fileUtils->purgeCachedEntries();
    });
  } else if (args.empty()) {
    performInMainThread([fd] { printFileUtils(fd); });
  } else {
    sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing",
                  args.c_str());
  }
}

// "on" and "off" change the statistics display without a reply. Any other argument, the empty one
// included, reports whether the display is on.
void Console::commandFps(int fd, const std::string& args) {
  if (args == "on" || args == "off") {
    const bool on = args == "on";
    performInMainThread([on] { Director::getInstance()->setDisplayStats(on); });
  } else {
    // Read on the main thread, which owns the director; the answer brings its own prompt.
    performInMainThread([fd] {
      sendFormatted(fd, "FPS is: %s\n", Director::getInstance()->isDisplayStats() ? "on" : "off");
      sendPrompt(fd);
    });
  }
}

// Runs on the console thread. The lock is held for the whole listing, so commands cannot be added
// or removed while they are printed.
void Console::commandHelp(int fd, const std::string&) {
  // The heading goes out with its terminating zero byte, unlike the lines after it.
  console::sendWithZero(fd, "\nAvailable commands:\n");
  std::lock_guard<std::mutex> lock(_commandsMutex);
  for (const auto& [name, command] : _commands) {
    sendFormatted(fd, "\t%s", name.c_str());
    // The help text is aligned with tabs: a 3-byte name gets 3 tabs, a 10-byte name gets 2, and a
    // name of 24 bytes or more gets none.
    for (int tabs = 3 - static_cast<int>(name.size() / 8); tabs > 0; --tabs) sendText(fd, "\t");
    sendFormatted(fd, "%s\n", command.help.c_str());
  }
}

// "2d" or "3d" sets the projection without a reply. Any other non-empty argument is refused. No
// argument reports the current projection.
void Console::commandProjection(int fd, const std::string& args) {
  if (args == "2d" || args == "3d") {
    const auto projection = args == "2d" ? Director::Projection::_2D : Director::Projection::_3D;
    performInMainThread([projection] { Director::getInstance()->setProjection(projection); });
  } else if (!args.empty()) {
    sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n",
                  args.c_str());
  } else {
    performInMainThread([fd] {
      const char* names[] = {"2d", "3d", "custom"};
      const int kind = static_cast<int>(Director::getInstance()->getProjection());
      // A projection value outside 0 to 2 prints "unknown" instead of indexing past the names.
      sendFormatted(fd, "Current projection: %s\n",
                    kind >= 0 && kind <= 2 ? names[kind] : "unknown");
      sendPrompt(fd);
    });
  }
}

// An argument sets the design resolution without a reply, and no argument reports the window
// sizes.
void Console::commandResolution(int fd, const std::string& args) {
  if (!args.empty()) {
    int width = 0;
    int height = 0;
    int policy = 0;
    // Fields that fail to parse keep their zero, so "1024 768" sets policy 0 and text with no
    // numbers sets 0 x 0.
    std::sscanf(args.c_str(), "%d %d %d", &width, &height, &policy);
    performInMainThread([width, height, policy] {
      if (GLView* view = Director::getInstance()->getOpenGLView()) {
        view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                      static_cast<ResolutionPolicy>(policy));
      }
    });
    return;
  }
  // Without a GL view, the design size, the policy and the visible rect report zeros. Every size
  // is truncated to an int.
  performInMainThread([fd] {
    Director* director = Director::getInstance();
    const GLView* view = director->getOpenGLView();
    const Size points = director->getWinSize();
    const Size pixels = director->getWinSizeInPixels();
    const Size design = view ? view->getDesignResolutionSize() : Size::ZERO;
    const int policy = view ? static_cast<int>(view->getResolutionPolicy()) : 0;
    const Rect visible = view ? view->getVisibleRect() : Rect::ZERO;
    sendFormatted(fd,
                  "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design "
                  "resolution)\nResolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: "
                  "%d x %d\n",
                  int(points.width), int(points.height), int(pixels.width), int(pixels.height),
                  int(design.width), int(design.height), policy, int(visible.origin.x),
                  int(visible.origin.y), int(visible.size.width), int(visible.size.height));
    sendPrompt(fd);
  });
}

void Console::commandSceneGraph(int fd, const std::string&) {
  performInMainThread([fd] { printSceneGraphBoot(fd); });
}

// "flush" empties the texture cache on the main thread, and no argument prints the cache's info.
// When there is no cache, the info is empty but a prompt still follows.
void Console::commandTextures(int fd, const std::string& args) {
  if (args == "flush") {
    performInMainThread([] {
      if (TextureCache* cache = Director::getInstance()->getTextureCache())
        cache->removeAllTextures();
    });
  } else if (args.empty()) {
    performInMainThread([fd] {
      TextureCache* cache = Director::getInstance()->getTextureCache();
      sendFormatted(fd, "%s", cache ? cache->getCachedTextureInfo().c_str() : "");
      sendPrompt(fd);
    });
  } else {
    sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing",
                  args.c_str());
  }
}

// Called on the main thread. Without a FileUtils instance only the prompt is sent; otherwise the
// prompt ends the listing.
void Console::printFileUtils(int fd) {
  FileUtils* fileUtils = FileUtils::getInstance();
  if (fileUtils) {
    sendText(fd, "\nSearch Paths:\n");
    for (const std::string& path : fileUtils->getSearchPaths())
      sendFormatted(fd, "%s\n", path.c_str());
    sendText(fd, "\nResolution Order:\n");
    for (const std::string& order : fileUtils->getSearchResolutionsOrder()) {
      sendFormatted(fd, "%s\n", order.c_str());
    }
    sendText(fd, "\nWriteble Path:\n");
    sendFormatted(fd, "%s\n", fileUtils->getWritablePath().c_str());
    sendText(fd, "\nFull Path Cache:\n");
    for (const auto& [name, fullPath] : fileUtils->getFullPathCache()) {
      sendFormatted(fd, "%s -> %s\n", name.c_str(), fullPath.c_str());
    }
  }
  sendPrompt(fd);
}

void Console::printSceneGraphBoot(int fd) {
  sendText(fd, "\n");
  Scene* scene = Director::getInstance()->getRunningScene();
  // When no scene is running, nothing is walked and "Total Nodes: 0" is printed.
  const int total = scene ? printSceneGraph(fd, scene, 0) : 0;
  sendFormatted(fd, "Total Nodes: %d\n", total);
  sendPrompt(fd);
}

// Walks the tree depth first, printing each node before its children with one dash per level of
// depth. It returns the node count of the subtree, so a scene with two children that each have one
// child gives 5.
int Console::printSceneGraph(int fd, Node* node, int level) {
  for (int i = 0; i < level; ++i) sendText(fd, "-");
  sendFormatted(fd, " %s\n", node->getDescription().c_str());
  int total = 1;
  for (Node* child : node->getChildren()) total += printSceneGraph(fd, child, level + 1);
  return total;
}

}  // namespace kite
