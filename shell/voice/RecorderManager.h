#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/voice/AudioQueueRecorder.h"
#include "shell/voice/Encapsulator.h"

// Hears how a recording goes. Every operation but the completion runs on the main thread;
// the completion runs on the encoding thread.
class RecordingDelegate {
 public:
  virtual ~RecordingDelegate() = default;
  virtual void recordingFinishedWithFileName(const std::string& /*fileName*/, double /*time*/) {}
  virtual void recordingFinishedWithFileNameAndData(const std::string& /*fileName*/,
                                                    const std::string& /*data*/, double /*time*/) {}
  virtual void recordingTimeout() {}
  virtual void recordingStopped() {}
  virtual void recordingFailed(const std::string& /*message*/) {}
  virtual void levelMeterChanged(float /*peakPower*/) {}
};

// The process-wide voice recorder: records 16-bit mono PCM at 8000 Hz into a voice message
// file (Encapsulator) in the voice folder. A second start while recording is ignored.
// While recording, the delegate hears the peak level every 0.1 seconds and, once, a
// time-out after 20 seconds (recording goes on). The file is complete when the encoder
// reports; the delegate then hears the file and the recorded seconds. A capture device that
// goes away during a recording stops it at the next frame, as `stopRecording` does. A cancelled
// recording is never reported. The delegate is borrowed: one going away calls
// `forgetDelegate`.
//
// The timers are looked at every frame against the recorder's clock, which also gives the
// recorded seconds: Unix time, or a clock the tests set. Main thread, except `encapsulatingOver`
// (encoding thread).
class RecorderManager : public EncapsulatingDelegate {
 public:
  static constexpr float kLevelMeterInterval = 0.1f;
  static constexpr float kTimeoutSeconds = 20.0f;
  static constexpr const char* kRecordingFailedMessage = "程序错误，无法继续录音，请重启程序试试";
  static constexpr const char* kMicrophoneRefusedMessage =
      "app需要访问您的麦克风。\n请启用麦克风-设置/隐私/麦克风";

  static RecorderManager* sharedManager();
  // The manager when it was made, else null.
  static RecorderManager* existing();
  // Cancels a running recording and drops the manager, waiting for its encoder.
  static void destroyInstance();

  // Whether a recording may start: the microphone permission (a setting, granted unless
  // refused) and a capture source that opens. A refusal shows the alert.
  static bool canRecord();
  static void setMicrophonePermission(bool granted);
  static bool microphonePermission();

  void startRecording();
  // Ends the recording; the file is reported once the encoder finishes. Answers the file.
  std::string stopRecording() { return stopRecording(false); }
  void cancelRecording() { stopRecording(true); }
  std::string stopRecording(bool cancel);
  bool isRecording() const { return _recorder && _recorder->isRunning(); }

  // Stop time minus start time of the last recording; 0 when either is missing.
  double recordedTimeInterval() const;
  void encapsulatingOver(const std::string& fileName, const std::string& data) override;

  void setDelegate(RecordingDelegate* delegate);
  RecordingDelegate* delegate();
  void forgetDelegate(RecordingDelegate* delegate);

  const std::string& filename() const { return _filename; }
  AudioQueueRecorder* recorder() const { return _recorder.get(); }
  Encapsulator* encapsulator() const { return _encapsulator.get(); }

  // Timer targets.
  void updateLevelMeter();
  void timeoutCheck();

 private:
  RecorderManager() = default;
  ~RecorderManager() override;
  void tick();
  void stopTimers();

  std::unique_ptr<Encapsulator> _encapsulator;
  std::unique_ptr<AudioQueueRecorder> _recorder;
  std::string _filename;
  double _dateStartRecording = 0;
  double _dateStopRecording = 0;
  // The recorded seconds of each stopped recording whose file is not reported yet.
  std::map<std::string, double> _finishedTimes;
  std::mutex _lock;
  RecordingDelegate* _delegate = nullptr;
  bool _timersRunning = false;
  bool _timeoutFired = false;
  double _lastLevelMeter = 0;
};
