/*
 * Decodes the audio stream of a media file with FFmpeg into interleaved 16-bit samples, mono or
 * stereo, at the stream's own rate and optionally at another tempo. read drains pending_ and calls
 * decodeMore when it is empty; that feeds packets to the decoder, and takeFrames passes the frames
 * through the resampler and, for a tempo other than 1, the filter graph back into pending_. open
 * must succeed before reading; it scans the whole file for its length and rewinds. A seek discards
 * whatever the decoder, resampler, graph and pending_ still hold.
 */
#include "audio/audio_player_io_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

AudioFileDecoder::~AudioFileDecoder() { close(); }

// Returns false so that callers can record and report a failure in one statement. Only a negative
// code adds FFmpeg's own text; 0 leaves the message alone.
bool AudioFileDecoder::fail(const QString& what, int code) {
  error_ = code < 0 ? what + ": " + ffmpegError(code) : what;
  return false;
}

bool AudioFileDecoder::open(const QString& path) {
  // Lets one object open several files in turn. A failed open leaves its handles in place until
  // the next close or the destructor.
  close();
  quietFfmpegLog();
  error_.clear();
  const QByteArray file = path.toUtf8();
  int rc = avformat_open_input(&in_, file.constData(), nullptr, nullptr);
  if (rc < 0) return fail("open", rc);
  if ((rc = avformat_find_stream_info(in_, nullptr)) < 0) return fail("stream info", rc);
  const AVCodec* codec = nullptr;
  streamIndex_ = av_find_best_stream(in_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (streamIndex_ < 0) return fail("no audio stream", streamIndex_);
  dec_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!dec_ || !frame_ || !packet_) return fail("out of memory", AVERROR(ENOMEM));
  AVStream* stream = in_->streams[streamIndex_];
  if ((rc = avcodec_parameters_to_context(dec_, stream->codecpar)) < 0) return fail("decoder", rc);
  if ((rc = avcodec_open2(dec_, codec, nullptr)) < 0) return fail("decoder", rc);
  if (dec_->sample_rate <= 0 || dec_->ch_layout.nb_channels <= 0) return fail("no audio format", 0);
  format_.sampleRate = dec_->sample_rate;
  // More than two channels are mixed down to stereo by the resampler; the rate is left as it is.
  format_.channels = std::min(2, dec_->ch_layout.nb_channels);
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, format_.channels);
  rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, format_.sampleRate, &dec_->ch_layout,
                           dec_->sample_fmt, dec_->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&outLayout);
  if (rc < 0 || (rc = swr_init(swr_)) < 0) return fail("resampler", rc);
  durationMs_ = measureDuration();
  // measureDuration has already recorded the error.
  if (durationMs_ < 0) return false;
  if (durationMs_ == 0) return fail("no audio", 0);
  return true;
}

// A fragmented file cut short carries no usable length in its header, and the
// demuxer learns its fragments only by reading them; one pass over the packets
// (no decoding) gives the length and lets later seeks find every fragment.
int64_t AudioFileDecoder::measureDuration() {
  AVStream* stream = in_->streams[streamIndex_];
  int64_t end = 0;
  int packets = 0;
  for (;;) {
    const int rc = av_read_frame(in_, packet_);
    if (rc < 0) break;
    if (packet_->stream_index == streamIndex_ && packet_->pts != AV_NOPTS_VALUE) {
      // The largest end is kept rather than the last, since packets need not come in order of
      // presentation time.
      end = std::max(end, packet_->pts + packet_->duration);
      ++packets;
    }
    av_packet_unref(packet_);
  }
  if (packets == 0) {
    fail("no audio packets", 0);
    return -1;
  }
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  // Timestamps need not begin at 0, so the stream's start is taken off: with a time base of
  // 1/48000, start 1024 and end 49024 make 1000 ms.
  const int64_t ms = av_rescale_q(end - start, stream->time_base, AVRational{1, 1000});
  // The scan has used up the packets, so reading must go back to the beginning.
  if (!rewind()) return -1;
  return std::max<int64_t>(0, ms);
}

bool AudioFileDecoder::rewind() { return seek(0); }

bool AudioFileDecoder::seek(int64_t ms) {
  if (!in_) return fail("not open", 0);
  // Until the length is known, only negative positions are corrected.
  ms = std::clamp<int64_t>(ms, 0, std::max<int64_t>(0, durationMs_ > 0 ? durationMs_ : ms));
  AVStream* stream = in_->streams[streamIndex_];
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const int64_t ts = start + av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
  // Lands at or before the target, often too early; seekTarget_ lets takeFrames drop the surplus.
  int rc = av_seek_frame(in_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
  if (rc < 0) rc = avformat_seek_file(in_, streamIndex_, INT64_MIN, ts, ts, 0);
  if (rc < 0) return fail("seek", rc);
  avcodec_flush_buffers(dec_);
  // Closing and starting the resampler again empties the samples it holds from the old place.
  swr_close(swr_);
  if ((rc = swr_init(swr_)) < 0) return fail("resampler", rc);
  pending_.clear();
  pendingAt_ = 0;
  ended_ = false;
  decoderDrained_ = false;
  dropFrames_ = 0;
  // The target as a sample position at normal speed: 1500 ms at 44100 is 66150.
  seekTarget_ = av_rescale(ms, format_.sampleRate, 1000);
  freeTempoGraph();
  return true;
}

bool AudioFileDecoder::setTempo(double tempo) {
  if (tempo < 0.5 || tempo > 2.0) return fail("unsupported speed", 0);
  tempo_ = tempo;
  // The ratio is fixed when a graph is built, so the old one goes and the next samples to be
  // stretched build another. Samples already in pending_ keep their tempo.
  freeTempoGraph();
  return true;
}

int AudioFileDecoder::read(std::span<int16_t> out) {
  // Rounds down to whole frames, so a stereo pair is never split: room for 1001 samples takes
  // 1000.
  const size_t want = out.size() / format_.channels * format_.channels;
  size_t done = 0;
  while (done < want) {
    if (pendingAt_ == pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
      // Ends the read early at the end of the audio or on an error, so the result may be below
      // what was asked, down to 0. It counts frames, not single samples.
      if (ended_ || !decodeMore()) break;
      continue;
    }
    const size_t n = std::min(want - done, pending_.size() - pendingAt_);
    std::memcpy(out.data() + done, pending_.data() + pendingAt_, n * sizeof(int16_t));
    pendingAt_ += n;
    done += n;
  }
  return static_cast<int>(done / format_.channels);
}

// Decodes the next packet's worth into pending_; false once nothing more can come.
bool AudioFileDecoder::decodeMore() {
  // Loops because a packet may yield nothing yet: the decoder or the filter can hold it back, or
  // it may lie before the seek target.
  while (pending_.empty() && !ended_) {
    if (!decoderDrained_) {
      const int rc = av_read_frame(in_, packet_);
      if (rc < 0) {
        // The end, or a torn last fragment: what decoded so far is the audio.
        avcodec_send_packet(dec_, nullptr);
        // No more packets are read from here on; takeFrames goes on until the decoder reports its
        // end and then sets ended_.
        decoderDrained_ = true;
      } else if (packet_->stream_index == streamIndex_) {
        const int sent = avcodec_send_packet(dec_, packet_);
        av_packet_unref(packet_);
        // A damaged packet costs its own 20-odd ms, not the rest of the file.
        if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
      } else {
        av_packet_unref(packet_);
        continue;
      }
    }
    if (!takeFrames()) return false;
  }
  return !pending_.empty();
}

// Takes every frame the decoder has ready. True means it wants another packet or the audio has
// ended, which ended_ tells apart; false means that resampling failed.
bool AudioFileDecoder::takeFrames() {
  for (;;) {
    int rc = avcodec_receive_frame(dec_, frame_);
    if (rc == AVERROR(EAGAIN)) return true;
    if (rc == AVERROR_EOF || (rc < 0 && decoderDrained_)) {
      // Flush the resampler's delay and the stretcher's tail.
      const int room = swr_get_out_samples(swr_, 0);
      if (room > 0) {
        std::vector<int16_t> tail(static_cast<size_t>(room) * format_.channels);
        auto* outPlane = reinterpret_cast<uint8_t*>(tail.data());
        const int got = swr_convert(swr_, &outPlane, room, nullptr, 0);
        if (got > 0) appendPcm(tail.data(), got);
      }
      // Comes after the resampler's tail, because a flush closes the filter's input. Without a
      // graph nothing was stretched and nothing waits in it.
      if (graph_) stretch(nullptr, 0);
      ended_ = true;
      return true;
    }
    if (rc < 0) continue;
    if (seekTarget_ >= 0) {
      const int64_t pts = frame_->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        AVStream* stream = in_->streams[streamIndex_];
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        const int64_t at = av_rescale_q(pts - start, stream->time_base, AVRational{1, format_.sampleRate});
        // Only the first frame after a seek is measured. If it starts at 66000 for a target of
        // 66150, 150 frames are dropped; a frame past the target drops none.
        dropFrames_ = std::max<int64_t>(0, seekTarget_ - at);
      }
      seekTarget_ = -1;
    }
    // An upper bound used to size the buffer; swr_convert returns how many frames were really
    // written.
    const int room = swr_get_out_samples(swr_, frame_->nb_samples);
    std::vector<int16_t> pcm(static_cast<size_t>(room) * format_.channels);
    auto* outPlane = reinterpret_cast<uint8_t*>(pcm.data());
    const int got = swr_convert(swr_, &outPlane, room, const_cast<const uint8_t**>(frame_->extended_data),
                                frame_->nb_samples);
    av_frame_unref(frame_);
    if (got < 0) return fail("resample", got);
    // The drop may span several frames: 2500 over frames of 1024 removes two whole ones and 452 of
    // the third, leaving 572.
    int64_t skip = std::min<int64_t>(dropFrames_, got);
    dropFrames_ -= skip;
    if (got > skip) appendPcm(pcm.data() + skip * format_.channels, static_cast<int>(got - skip));
  }
}

void AudioFileDecoder::appendPcm(const int16_t* samples, int frames) {
  // At normal speed the filter is bypassed, so the samples stay as decoded.
  if (tempo_ != 1.0) {
    stretch(samples, frames);
    return;
  }
  pending_.insert(pending_.end(), samples, samples + static_cast<size_t>(frames) * format_.channels);
}

// Runs samples through atempo; null samples flush the filter's tail.
bool AudioFileDecoder::stretch(const int16_t* samples, int frames) {
  if (!graph_ && !buildTempoGraph()) return false;
  AVFrame* in = nullptr;
  if (samples) {
    in = av_frame_alloc();
    if (!in) return fail("out of memory", AVERROR(ENOMEM));
    in->nb_samples = frames;
    in->format = AV_SAMPLE_FMT_S16;
    in->sample_rate = format_.sampleRate;
    av_channel_layout_default(&in->ch_layout, format_.channels);
    if (av_frame_get_buffer(in, 0) < 0) {
      av_frame_free(&in);
      return fail("out of memory", AVERROR(ENOMEM));
    }
    std::memcpy(in->data[0], samples, static_cast<size_t>(frames) * format_.channels * sizeof(int16_t));
  }
  // On success the graph takes over the frame's data, so the free below releases only the emptied
  // shell. A null frame marks the end of the input.
  int rc = av_buffersrc_add_frame(graphIn_, in);
  av_frame_free(&in);
  if (rc < 0) return fail("tempo", rc);
  AVFrame* out = av_frame_alloc();
  if (!out) return fail("out of memory", AVERROR(ENOMEM));
  // Takes everything that is ready. The loop normally ends when the filter needs more input or has
  // reached its end, and neither is an error.
  while ((rc = av_buffersink_get_frame(graphOut_, out)) >= 0) {
    const auto* data = reinterpret_cast<const int16_t*>(out->data[0]);
    pending_.insert(pending_.end(), data, data + static_cast<size_t>(out->nb_samples) * format_.channels);
    av_frame_unref(out);
  }
  av_frame_free(&out);
  return true;
}

bool AudioFileDecoder::buildTempoGraph() {
  graph_ = avfilter_graph_alloc();
  if (!graph_) return fail("out of memory", AVERROR(ENOMEM));
  // Has to match the frames stretch sends in: same rate, 16-bit samples, and the default layout
  // for one or two channels.
  const QByteArray source = QString("sample_rate=%1:sample_fmt=s16:channel_layout=%2:time_base=1/%1")
                                .arg(format_.sampleRate)
                                .arg(format_.channels == 1 ? "mono" : "stereo")
                                .toUtf8();
  int rc = avfilter_graph_create_filter(&graphIn_, avfilter_get_by_name("abuffer"), "in", source.constData(),
                                        nullptr, graph_);
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&graphOut_, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                      nullptr, graph_);
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (rc >= 0 && outputs && inputs) {
    // The names are seen from the chain's side: the source's open output feeds the chain's input
    // "in", and the chain's "out" feeds the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = graphIn_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = graphOut_;
    // FFmpeg reads a decimal point through the process's locale; a ratio of whole numbers reads the same
    // in every locale.
    const QByteArray tempo = QByteArray::number(qRound64(tempo_ * 1000)) + "/1000";
    // A tempo of 1.25 becomes 1250/1000. The forced sample format matters because stretch reads
    // the result as interleaved 16-bit samples.
    const QByteArray chain = "atempo=" + tempo + ",aformat=sample_fmts=s16";
    rc = avfilter_graph_parse_ptr(graph_, chain.constData(), &inputs, &outputs, nullptr);
  } else if (rc >= 0) {
    rc = AVERROR(ENOMEM);
  }
  // Parsing may leave either list partly used, so both are freed on success and on failure.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (rc >= 0) rc = avfilter_graph_config(graph_, nullptr);
  if (rc < 0) {
    // Clears graph_, so that a later stretch builds afresh instead of using a half-made graph.
    freeTempoGraph();
    return fail("tempo", rc);
  }
  return true;
}

void AudioFileDecoder::freeTempoGraph() {
  // The graph owns both filter contexts and frees them with itself, so the two pointers are only
  // reset.
  avfilter_graph_free(&graph_);
  graphIn_ = nullptr;
  graphOut_ = nullptr;
}

// Can be called at any time and more than once: the FFmpeg free functions accept null handles and
// reset the ones they free.
void AudioFileDecoder::close() {
  freeTempoGraph();
  swr_free(&swr_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&dec_);
  avformat_close_input(&in_);
  streamIndex_ = -1;
  pending_.clear();
  pendingAt_ = 0;
  ended_ = false;
  decoderDrained_ = false;
}
