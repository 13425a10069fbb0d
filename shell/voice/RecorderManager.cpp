/*
 * Runs one recording at a time on the main thread. startRecording makes the AudioQueueRecorder and
 * sets up the session once, points an Encapsulator at a fresh file name and starts capture into
 * it; a per-frame scheduler callback then drives tick for the level meter, the time-out and loss
 * of the device. stopRecording stamps the stop time and files the duration under the file name in
 * `_finishedTimes`. encapsulatingOver, on the encoding thread, takes that entry back under `_lock`
 * and reports it with the data.
 */
#include "shell/voice/RecorderManager.h"

#include "kite/audio/linux/AudioSession.h"
#include "kite/base/Clock.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "shell/MainThread.h"
#include "shell/ShellAlert.h"
#include "shell/voice/VoiceServices.h"

namespace {

RecorderManager* s_recorderManager = nullptr;
// Counts as granted until setMicrophonePermission says otherwise.
bool s_microphoneGranted = true;

}  // namespace

RecorderManager* RecorderManager::sharedManager() {
  if (!s_recorderManager) {
    voice::endWithTheProgram();
    s_recorderManager = new RecorderManager();
  }
  return s_recorderManager;
}

RecorderManager* RecorderManager::existing() { return s_recorderManager; }

void RecorderManager::destroyInstance() {
  delete s_recorderManager;
  s_recorderManager = nullptr;
}

RecorderManager::~RecorderManager() {
  if (isRecording()) stopRecording(true);
  stopTimers();
  _recorder.reset();
  _encapsulator.reset();
}

bool RecorderManager::canRecord() {
  if (!s_microphoneGranted) {
    AlertView alert;
    alert.message = kMicrophoneRefusedMessage;
    alert.cancelButtonTitle = "关闭";
    // The alert is copied into the queued work, since the local is gone once this returns.
    shell::runInMainThread([alert] { shell::showAlert(alert); });
    return false;
  }
  // Opened and closed at once, only to see that capture works.
  std::unique_ptr<PcmSource> source = AudioQueueRecorder::makeSource();
  if (!source || !source->open()) {
    kite::log("no capture source opens: recording is not possible");
    return false;
  }
  source->close();
  return true;
}

void RecorderManager::setMicrophonePermission(bool granted) { s_microphoneGranted = granted; }

bool RecorderManager::microphonePermission() { return s_microphoneGranted; }

void RecorderManager::startRecording() {
  if (isRecording()) {
    kite::log("a recording runs already: start ignored");
    return;
  }
  // The recorder and the session setup are made on the first start only; later starts reuse them.
  if (!_recorder) {
    _recorder = std::make_unique<AudioQueueRecorder>();
    kite::AudioSession* session = kite::AudioSession::sharedInstance();
    if (!session->setCategory(kite::AVAudioSessionCategoryPlayAndRecord)) {
      kite::log("couldn't set audio category!");
    }
    if (!session->setActive(true)) kite::log("AudioSessionSetActive (true) failed");
  }
  const std::string fileName = Encapsulator::defaultFileName();
  RecordingDelegate* current = delegate();
  // No file name: the failure is reported and nothing starts.
  if (fileName.empty()) {
    if (current) current->recordingFailed(kRecordingFailedMessage);
    return;
  }
  _filename = fileName;
  kite::log("filename:%s", kite::loggedText(_filename).c_str());
  if (_encapsulator) {
    // Reused on later starts with the new file name.
    _encapsulator->resetWithFileName(_filename);
  } else {
    _encapsulator = std::make_unique<Encapsulator>(_filename);
    _encapsulator->setDelegate(this);
  }
  kite::log("audio session category : %s",
            kite::AudioSession::sharedInstance()->category().c_str());
  if (!_recorder->StartRecord(_encapsulator.get())) {
    if (current) current->recordingFailed(kRecordingFailedMessage);
    return;
  }
  _dateStartRecording = kite::Clock::seconds();
  // The stop time is cleared, so recordedTimeInterval reads 0 while recording.
  _dateStopRecording = 0;
  _lastLevelMeter = _dateStartRecording;
  _timeoutFired = false;
  _timersRunning = true;
  // Keyed on this, which stopTimers uses to unschedule.
  kite::Director::getInstance()->getScheduler()->schedulePerFrame([this](float) { tick(); }, this,
                                                                  0, false);
}

std::string RecorderManager::stopRecording(bool cancel) {
  // The delegate hears recordingStopped on every call, even when nothing was recording or the call
  // cancels.
  if (RecordingDelegate* current = delegate()) current->recordingStopped();
  const bool wasRecording = isRecording();
  // Cancel reaches the encoder before capture stops.
  if (cancel && _encapsulator) _encapsulator->stopEncapsulating(true);
  stopTimers();
  if (wasRecording) {
    _dateStopRecording = kite::Clock::seconds();
    std::lock_guard lock(_lock);
    // Filed under the file name so the encoding thread can find it: started at 100.0 and stopped
    // at 104.5 gives 4.5 seconds.
    _finishedTimes[_filename] = recordedTimeInterval();
  }
  if (_recorder) _recorder->StopRecord();
  return _filename;
}

double RecorderManager::recordedTimeInterval() const {
  // A start or stop stamp that is still 0 gives 0.
  if (_dateStartRecording <= 0 || _dateStopRecording <= 0) return 0;
  return _dateStopRecording - _dateStartRecording;
}

void RecorderManager::encapsulatingOver(const std::string& fileName, const std::string& data) {
  RecordingDelegate* current = nullptr;
  double time = 0;
  {
    std::lock_guard lock(_lock);
    current = _delegate;
    auto found = _finishedTimes.find(fileName);
    // With no entry for the file, 0 seconds is reported.
    if (found != _finishedTimes.end()) {
      time = found->second;
      _finishedTimes.erase(found);
    }
  }
  // Called outside the lock, so the delegate may call back into the manager.
  if (current) current->recordingFinishedWithFileNameAndData(fileName, data, time);
}

void RecorderManager::setDelegate(RecordingDelegate* delegate) {
  std::lock_guard lock(_lock);
  _delegate = delegate;
}

RecordingDelegate* RecorderManager::delegate() {
  std::lock_guard lock(_lock);
  return _delegate;
}

void RecorderManager::forgetDelegate(RecordingDelegate* delegate) {
  std::lock_guard lock(_lock);
  if (_delegate == delegate) _delegate = nullptr;
}

void RecorderManager::updateLevelMeter() {
  RecordingDelegate* current = delegate();
  // The peak comes from the recorder, so nothing is sent before one exists.
  if (current && _recorder) current->levelMeterChanged(_recorder->peakPower());
}

void RecorderManager::timeoutCheck() {
  if (RecordingDelegate* current = delegate()) current->recordingTimeout();
}

void RecorderManager::tick() {
  if (!_timersRunning) return;
  // A microphone that goes away ends the recording as a stop does: the file is finished and
  // reported.
  if (_recorder && _recorder->deviceLost()) {
    kite::log("the capture device is gone: the recording ends");
    stopRecording();
    return;
  }
  // Checked once a frame against the recorder's clock: a long frame fires each timer once.
  const double now = kite::Clock::seconds();
  // The 1e-4 tolerance lets a frame landing just short count: 0.09995 seconds passes the 0.0999
  // threshold.
  if (now - _lastLevelMeter >= kLevelMeterInterval - 1e-4) {
    _lastLevelMeter = now;
    updateLevelMeter();
  }
  // _timersRunning is checked again because the level-meter delegate may have stopped the
  // recording.
  if (_timersRunning && !_timeoutFired && now - _dateStartRecording >= kTimeoutSeconds - 1e-4) {
    _timeoutFired = true;
    timeoutCheck();
  }
}

void RecorderManager::stopTimers() {
  // A second call does nothing.
  if (!_timersRunning) return;
  _timersRunning = false;
  kite::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}
