#pragma once

#include "audio/audio_recorder_io_encode.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;

// Decodes an audio file to interleaved signed 16-bit samples at the file's own
// rate, mono or stereo, optionally stretched in time without changing pitch.
class AudioFileDecoder {
 public:
  AudioFileDecoder() = default;
  AudioFileDecoder(const AudioFileDecoder&) = delete;
  AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;
  ~AudioFileDecoder();

  // False with error() set when the file cannot be opened as audio.
  bool open(const QString& path);
  QString error() const { return error_; }
  PcmFormat format() const { return format_; }
  // Length of the audio; fragmented files without an index are measured by reading them through.
  int64_t durationMs() const { return durationMs_; }

  // Fills up to out.size() / channels frames and returns how many; 0 only at the end.
  int read(std::span<int16_t> out);
  bool atEnd() const { return ended_ && pending_.size() == pendingAt_; }
  // The next read starts at ms of the source audio.
  bool seek(int64_t ms);
  // 1.0 plays at the recorded pace; 0.5 to 2.0 are supported. Takes effect from the next read.
  bool setTempo(double tempo);

 private:
  bool fail(const QString& what, int code);
  int64_t measureDuration();
  bool rewind();
  bool decodeMore();
  bool takeFrames();
  void appendPcm(const int16_t* samples, int frames);
  bool stretch(const int16_t* samples, int frames);
  bool buildTempoGraph();
  void freeTempoGraph();
  void close();

  struct AVFormatContext* in_ = nullptr;
  struct AVCodecContext* dec_ = nullptr;
  struct SwrContext* swr_ = nullptr;
  struct AVFrame* frame_ = nullptr;
  struct AVPacket* packet_ = nullptr;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* graphIn_ = nullptr;
  AVFilterContext* graphOut_ = nullptr;
  int streamIndex_ = -1;
  PcmFormat format_;
  int64_t durationMs_ = 0;
  double tempo_ = 1.0;
  int64_t dropFrames_ = 0;   // frames still to discard after a seek
  int64_t seekTarget_ = -1;  // in samples at the output rate, until the first frame after a seek
  bool ended_ = false;
  bool decoderDrained_ = false;
  std::vector<int16_t> pending_;
  size_t pendingAt_ = 0;
  QString error_;
};
