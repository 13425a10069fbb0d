#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "shell/IcallShellHandler.h"
#include "shell/voice/PlayerManager.h"
#include "shell/voice/RecorderManager.h"

// Voice messages of the call table. `callHandle` runs on the main thread and answers the
// empty text.

// "ToShell_RecorderStart": becomes the recorder's delegate, stops voice playback and starts
// a recording; when the microphone is refused, no capture source opens or there is no
// voice folder, sends the empty "ToGame_RecorderSendToServer" instead.
class RecorderStartListener : public IcallShellHandler, public RecordingDelegate {
 public:
  ~RecorderStartListener() override;
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_RecorderEnd" (JSON {"voiceUrl"} or anything else): ends the recording. A
// finished file longer than 1 second is uploaded (POST, octet-stream, 3-second time-out) to
// "voiceUrl", else to the selected server's "voiceUrl"; a 200 reply naming the file
// ("filename", a single name) moves the file to that name in its folder and sends
// "ToGame_RecorderSendToServer" with {"local", "server", "time"} (pretty-printed). Any
// other reply sends the empty "ToGame_RecorderSendToServer" and keeps the file; no reply
// sends nothing. Only http and https addresses are used.
class RecorderEndListener : public IcallShellHandler, public RecordingDelegate {
 public:
  static constexpr long kUploadTimeoutSeconds = 3;

  ~RecorderEndListener() override;
  kite::Value callHandle(const kite::Value& jsonParams) override;

  // Encoding thread.
  void recordingFinishedWithFileNameAndData(const std::string& fileName, const std::string& data,
                                            double time) override;
  void recordingStopped() override;
  void recordingTimeout() override;
  void recordingFailed(const std::string& message) override;

  void uploadFile(const std::string& path, uint64_t recordTime);
  // Main thread: moves the file to the server's name and tells the scripts.
  void updateFileName(const std::string& path, const std::string& serverName, uint64_t recordTime);

 private:
  std::mutex _lock;
  std::string voiceUrl;
  std::string filePath;
  uint64_t recordTime = 0;
};

// "ToShell_RecorderPlay" and "ToShell_RecorderPlayStop" (JSON {"local", "server",
// "voiceDownUrl"}), served one after another on the voice queue. With a "server" file name
// (a single name): a stored copy in the voice folder plays at once; otherwise the file is
// downloaded first (GET "<voiceDownUrl>/<name>", the name percent-encoded, 3-second
// time-out; the listener's own "voiceDownUrl" or the selected server's). Playing sends
// "ToGame_RecorderPlayStart", the end "ToGame_RecorderPlayEnd"; a failed download (no
// reply, a status other than 200, a body over the size cap, a bad name or address) sends
// "ToGame_DownloadRecorderFailed". Without "server": stops playback and goes back to the
// ambient audio category. Once the program's end has begun, a message is no longer started but
// named as dropped.
class RecorderPlayListener : public IcallShellHandler, public PlayingDelegate {
 public:
  static constexpr long kDownloadTimeoutSeconds = 3;

  ~RecorderPlayListener() override;
  kite::Value callHandle(const kite::Value& jsonParams) override;
  // Any thread.
  void playingStoped() override;

 private:
  // Voice queue.
  void callHandleThread(const std::string& jsonParams, const std::string& folder,
                        const std::string& serverDownUrl);
  void downLoadRecorde(const std::string& path, const std::string& fileName,
                       const std::string& serverDownUrl);
  void play(const std::string& path);

  std::string voiceDownUrl;
  std::string mfilepath;
};
