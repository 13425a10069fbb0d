/*
 * Records, uploads, downloads and plays voice messages for the game through the shared recorder
 * and player managers. Each listener makes itself the delegate of the manager it drives and
 * detaches in its destructor. Recording ends in RecorderEndListener: it saves the upload address
 * under _lock and stops the recorder. The recorder's finish callback uploads the file
 * asynchronously, and a 200 reply with a valid "filename" renames the file on the main thread and
 * sends the game its local name, server name and length. Playback reads the main thread's data
 * first, then queues callHandleThread on the voice queue, which plays a kept copy or downloads,
 * writes and renames the file before playing it. Failures are answered with an empty
 * "ToGame_RecorderSendToServer" or with "ToGame_DownloadRecorderFailed".
 */
#include "shell/listeners/VoiceListeners.h"

#include <AL/alc.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "game/download/CurlDownload.h"
#include "kite/audio/CDAudioManager.h"
#include "kite/audio/linux/AudioSession.h"
#include "kite/base/Log.h"
#include "shell/IOSGameShellCom.h"
#include "shell/IOSGameShellLogin.h"
#include "shell/MainThread.h"
#include "shell/ShellValues.h"
#include "shell/net/ShellHttp.h"
#include "shell/voice/VoiceFiles.h"
#include "shell/voice/VoiceQueue.h"

namespace {

void sendEmptyRecorderResult() {
  // An empty text, as opposed to no argument, is the game's signal that no recording result will
  // follow.
  IOSGameShellCom::callGameFunction(std::string("ToGame_RecorderSendToServer"), std::string());
}

// The JSON object of a call's jsonParams; empty when it is no JSON object.
kite::ValueMap voiceParams(const std::string& text) {
  // A body that is not a JSON object gives an empty map, so every member lookup on it finds
  // nothing.
  return shell::parseJsonObject(text).value_or(kite::ValueMap());
}

// A text member of a JSON object; nullopt when absent or not text.
std::optional<std::string> textMember(const kite::ValueMap& map, const std::string& key) {
  auto found = map.find(key);
  // A member that holds a number or a map is treated as absent, not converted.
  if (found == map.end() || found->second.getType() != kite::Value::Type::STRING) {
    return std::nullopt;
  }
  return found->second.asString();
}

std::string jsonParamsText(const kite::Value& jsonParams) {
  // A jsonParams that is not text parses as no object.
  return jsonParams.getType() == kite::Value::Type::STRING ? jsonParams.asString() : "";
}

}  // namespace

// ---------------------------------------------------------------------------------------

RecorderStartListener::~RecorderStartListener() {
  // Uses existing(), which can be null, so a destructor does not make a manager only to detach
  // from it.
  if (RecorderManager* recorder = RecorderManager::existing()) recorder->forgetDelegate(this);
}

kite::Value RecorderStartListener::callHandle(const kite::Value&) {
  RecorderManager* recorder = RecorderManager::sharedManager();
  // The recorder's callbacks go to whichever listener set itself last; RecorderEndListener sets
  // itself before stopping.
  recorder->setDelegate(this);
  // Any voice message playing is stopped before recording starts.
  PlayerManager::sharedManager()->stopPlaying();
  // Without recording permission or a voice directory, the game is answered at once with the empty
  // result.
  if (RecorderManager::canRecord() && !voice::voiceDirectory().empty()) {
    recorder->startRecording();
  } else {
    sendEmptyRecorderResult();
  }
  return kite::Value("");
}

// ---------------------------------------------------------------------------------------

RecorderEndListener::~RecorderEndListener() {
  if (RecorderManager* recorder = RecorderManager::existing()) recorder->forgetDelegate(this);
}

kite::Value RecorderEndListener::callHandle(const kite::Value& jsonParams) {
  RecorderManager* recorder = RecorderManager::sharedManager();
  recorder->setDelegate(this);
  const kite::ValueMap params = voiceParams(jsonParamsText(jsonParams));
  // An address in the call's parameters comes first; otherwise the selected server's "voiceUrl" is
  // used.
  std::string url = textMember(params, "voiceUrl").value_or("");
  if (url.empty()) {
    // The server list is read here, on the main thread, for the upload that follows.
    url = shell::member(IOSGameShellLogin().getSelectServerInfo(), "voiceUrl");
    kite::log("uploadFile-----当服务器列表没有语音地址时 取默认的语音上传地址====%s",
              kite::loggedText(url).c_str());
  }
  {
    // voiceUrl is shared with uploadFile, which reads it under the same lock.
    std::lock_guard lock(_lock);
    voiceUrl = url;
  }
  // The address is stored before the stop, so a finish callback raised by the stop already sees
  // it.
  recorder->stopRecording();
  return kite::Value("");
}

void RecorderEndListener::recordingFinishedWithFileNameAndData(const std::string& fileName,
                                                               const std::string&, double time) {
  // Recordings of one second or less are dropped, and this path sends the game no result. A time
  // of 2.7 uploads as 2 seconds.
  if (time <= 1.0) return;
  const auto seconds = uint64_t(time);
  {
    std::lock_guard lock(_lock);
    filePath = fileName;
    recordTime = seconds;
  }
  uploadFile(fileName, seconds);
}

void RecorderEndListener::recordingStopped() { kite::log("recordingStopped"); }

// A timeout only logs, with the same text as recordingStopped.
void RecorderEndListener::recordingTimeout() { kite::log("recordingStopped"); }

void RecorderEndListener::recordingFailed(const std::string&) { kite::log("recordingFailed"); }

void RecorderEndListener::uploadFile(const std::string& path, uint64_t seconds) {
  std::string url;
  {
    std::lock_guard lock(_lock);
    url = voiceUrl;
  }
  kite::log("uploadFile-----当前语音上传地址====%s", kite::loggedText(url).c_str());
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // A size that cannot be read, or a file over voice::kMaxVoiceFileBytes, ends the upload with
  // only a log line; the game gets no result.
  if (error || size > voice::kMaxVoiceFileBytes) {
    kite::log("voice file %s cannot be uploaded", kite::loggedText(path).c_str());
    return;
  }
  // Only http and https upload addresses pass voice::isWebAddress.
  if (!voice::isWebAddress(url)) {
    kite::log("voice upload address refused (http and https only): %s",
              kite::loggedText(url).c_str());
    return;
  }
  ShellHttpRequest request;
  request.url = url;
  request.method = "POST";
  request.contentType = "application/octet-stream";
  request.timeoutSeconds = kUploadTimeoutSeconds;
  // Logged if the upload is cut short while the client ends. The recording then keeps its local
  // name.
  request.cutLine = "the upload of voice file " + kite::loggedText(path) +
                    " is cut: the client is ending; the file keeps its local name";
  // The whole file is read into the body. A short read aborts with only a log line.
  request.body.resize(size_t(size));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(request.body.data(), std::streamsize(request.body.size()))) {
    kite::log("voice file %s cannot be read", kite::loggedText(path).c_str());
    return;
  }
  kite::log("filePath ===%s", kite::loggedText(path).c_str());
  ShellHttp::sendAsynchronous(
      std::move(request), [this, path, seconds](const ShellHttpResponse& response) {
        // A transport error is only logged, and the game gets no result.
        if (response.transportError) {
          kite::log("Httperror:%s %d", kite::loggedText(response.errorDescription).c_str(),
                    response.errorCode);
          return;
        }
        const kite::ValueMap reply = voiceParams(response.body);
        const std::optional<std::string> serverName = textMember(reply, "filename");
        kite::log("filename == %s", kite::loggedText(shell::member(reply, "ret")).c_str());
        // Accepted only when the reply has HTTP 200, a text "filename", and a name that passes
        // voice::isSingleName. Anything else sends the empty result.
        if (response.statusCode == 200 && serverName && voice::isSingleName(*serverName)) {
          // The rename runs on the main thread while this callback waits. A false return is only
          // logged, and the file keeps its local name.
          if (!shell::runInMainThreadAndWait([this, path, name = *serverName, seconds] {
                updateFileName(path, name, seconds);
              })) {
            kite::log("voice file %s is not renamed to %s: the client is ending",
                      kite::loggedText(path).c_str(), kite::loggedText(*serverName).c_str());
          }
          return;
        }
        kite::log("responseCode = %ld-- responsedesc == %s", response.statusCode,
                  kite::loggedText(response.body, 200).c_str());
        sendEmptyRecorderResult();
      });
}

void RecorderEndListener::updateFileName(const std::string& path, const std::string& serverName,
                                         uint64_t seconds) {
  const std::filesystem::path oldPath(path);
  // The server's name replaces the file name in the same directory.
  const std::filesystem::path newPath = oldPath.parent_path() / serverName;
  kite::log("oldFileName = %s", kite::loggedText(path).c_str());
  kite::log("newFilePath = %s", kite::loggedText(newPath.native()).c_str());
  std::error_code error;
  std::filesystem::rename(oldPath, newPath, error);
  // On a failed rename the file keeps its old name, and the game gets the empty result.
  if (error) {
    kite::log("voice file %s cannot be renamed: %s", kite::loggedText(path).c_str(),
              error.message().c_str());
    sendEmptyRecorderResult();
    return;
  }
  if (std::filesystem::exists(oldPath, error)) kite::log("原来的文件还存在");
  {
    std::lock_guard lock(_lock);
    // filePath is cleared only when it still names this upload's file, so a newer recording's path
    // is kept.
    if (filePath == path) filePath.clear();
  }
  kite::ValueMap payload;
  // For a rename to dir/abc lasting 2 seconds, the payload holds local "dir/abc", server "abc" and
  // time "2", with the time as text.
  payload["local"] = kite::Value(newPath.string());
  payload["server"] = kite::Value(serverName);
  payload["time"] = kite::Value(std::to_string(seconds));
  IOSGameShellCom::callGameFunction(std::string("ToGame_RecorderSendToServer"),
                                    shell::toJson(payload, true));
}

// ---------------------------------------------------------------------------------------

RecorderPlayListener::~RecorderPlayListener() {
  // Uses existing(), which can be null, so destruction does not make a player manager.
  if (PlayerManager* player = PlayerManager::existing()) player->forgetDelegate(this);
}

kite::Value RecorderPlayListener::callHandle(const kite::Value& jsonParams) {
  kite::log("客户端通知平台播放");
  // Playback goes through the sound engine's device: made now when no engine has one.
  if (!alcGetCurrentContext()) kite::CDAudioManager::sharedManager();
  // What the main thread knows is read here for the voice queue.
  const std::string text = jsonParamsText(jsonParams);
  const std::string server = textMember(voiceParams(text), "server").value_or("");
  // The voice directory is looked up only when a message is named; an empty "server" means stop
  // playback.
  const std::string folder = server.empty() ? "" : voice::voiceDirectory();
  // The server's download address is read here on the main thread and passed along, because
  // callHandleThread runs on the voice queue.
  const std::string serverDownUrl =
      shell::member(IOSGameShellLogin().getSelectServerInfo(), "voiceDownUrl");
  // The label names the work for the voice queue; the text, folder and address are captured by
  // value for it.
  VoiceQueue::shared()->async(
      server.empty() ? "the stop of the voice message playing" : "the voice message " + server,
      [this, text, folder, serverDownUrl] { callHandleThread(text, folder, serverDownUrl); });
  return kite::Value("");
}

void RecorderPlayListener::playingStoped() {
  kite::log("播放结束回调－－－－－－");
  IOSGameShellCom::callGameFunction(std::string("ToGame_RecorderPlayEnd"), std::nullopt);
}

void RecorderPlayListener::callHandleThread(const std::string& jsonParams,
                                            const std::string& folder,
                                            const std::string& serverDownUrl) {
  const kite::ValueMap params = voiceParams(jsonParams);
  const std::string server = textMember(params, "server").value_or("");
  // Set on the voice queue and read by downLoadRecorde in the same task. An empty value there
  // falls back to the server's address.
  voiceDownUrl = textMember(params, "voiceDownUrl").value_or("");
  if (server.empty()) {
    PlayerManager::sharedManager()->stopPlaying();
    // After playback stops, the audio session category is set back to ambient on the main thread.
    shell::runInMainThread([] {
      kite::AudioSession::sharedInstance()->setCategory(kite::AVAudioSessionCategoryAmbient);
    });
    return;
  }
  kite::log("local_filepath === %s",
            kite::loggedText(textMember(params, "local").value_or("")).c_str());
  kite::log("server === %s", kite::loggedText(server).c_str());
  // A name that fails voice::isSingleName, or a missing voice directory, is refused and reported
  // as a failed download.
  if (!voice::isSingleName(server) || folder.empty()) {
    kite::log("voice file name refused: %s", kite::loggedText(server).c_str());
    IOSGameShellCom::callGameFunction(std::string("ToGame_DownloadRecorderFailed"), std::nullopt);
    return;
  }
  // The path is the folder followed directly by the name, with no separator added here.
  const std::string path = folder + server;
  // Only a regular file is a kept copy: anything else at the name is replaced by the download.
  std::error_code error;
  // symlink_status does not follow a link, so a link or an error at the name counts as no kept
  // copy.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
    play(path);
  } else {
    downLoadRecorde(path, server, serverDownUrl);
  }
}

void RecorderPlayListener::play(const std::string& path) {
  // Once the program's end has begun (its first step ends the main thread's work), no message
  // starts: the player would only hear it cut short.
  if (shell::mainThreadQueue().hasEnded()) {
    kite::log("voice: the voice message %s dropped, the client is ending",
              kite::loggedText(path).c_str());
    return;
  }
  kite::log("播放开始playAudioWithFileName=%s", kite::loggedText(path).c_str());
  // This listener becomes the playback delegate, and playingStoped reports the end to the game.
  PlayerManager::sharedManager()->playAudioWithFileName(path, this);
  IOSGameShellCom::callGameFunction(std::string("ToGame_RecorderPlayStart"), std::nullopt);
}

void RecorderPlayListener::downLoadRecorde(const std::string& path, const std::string& fileName,
                                           const std::string& serverDownUrl) {
  mfilepath = path;
  kite::log("self.mfilepath 播放的文件路径==%s", kite::loggedText(mfilepath).c_str());
  // The message's own download address takes precedence over the selected server's.
  const std::string base = voiceDownUrl.empty() ? serverDownUrl : voiceDownUrl;
  // Each failure clears mfilepath and tells the game the download failed; the lambda returns void,
  // so callers can return its call directly.
  auto fail = [this](const char* why) {
    mfilepath.clear();
    kite::log("%s", why);
    IOSGameShellCom::callGameFunction(std::string("ToGame_DownloadRecorderFailed"), std::nullopt);
  };
  if (!voice::isWebAddress(base))
    return fail("voice download address refused (http and https only)");
  ShellHttpRequest request;
  // The file name is percent-encoded before being joined to the base address.
  request.url = voice::joinUrl(base, voice::percentEncode(fileName));
  request.method = "GET";
  request.timeoutSeconds = kDownloadTimeoutSeconds;
  request.maxBodyBytes = voice::kMaxVoiceFileBytes;
  kite::log("下载文件url==%s", kite::loggedText(request.url).c_str());
  kite::log("下载文件名==%s", kite::loggedText(fileName).c_str());
  kite::log("已经发出请求---");
  // A blocking send on the voice queue, so later queued messages wait for it to finish or time
  // out.
  const ShellHttpResponse response = ShellHttp::send(request);
  if (response.transportError) {
    kite::log("%s", kite::loggedText(response.errorDescription).c_str());
    return fail("保存失败.");
  }
  if (response.statusCode != 200) {
    kite::log("voice download answered %ld", response.statusCode);
    return fail("保存失败.");
  }
  kite::log("下载成功");
  // Written beside the final name, then moved: a half-written file is never played.
  // The partial file is made new, never written through a link or into a FIFO at its name.
  const std::string partial = path + ".download";
  if (!curldownload::writeDownloadFile(partial, response.body)) return fail("保存失败.");
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    // The partial file is removed when it cannot be moved into place, so no ".download" file is
    // left beside the name.
    std::filesystem::remove(partial, error);
    return fail("保存失败.");
  }
  kite::log("保存成功.");
  // play still drops the message if the program has begun ending during the download.
  play(path);
}
