/*
 * Gathers the parts of a file image in members through chained calls and turns them into bytes
 * only in build(). Marks add up, while samples, raw trailer values, annotations and tail replace
 * what was set before; withScans and withSampleWords fill the same list, so the later call wins.
 * build() works on copies and can run again after further changes, and writeTo() stores its result
 * in a file.
 */
#include "recorder/kestra/testing/KestraFixture.h"

#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/MarkComments.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/UserAnnotations.h"

#include <fstream>
#include <stdexcept>

namespace kestra::testing {

// The modulus keeps counts in -8192 to 8191. Scan 99, channel 6 gives 3663 + 6126 = 9789, and less
// 8192 that is 1597.
std::uint16_t GeneratedSample(std::uint64_t scan, std::uint16_t channel) {
  const int count = static_cast<int>((scan * 37 + channel * 1021) % 16384) - 8192;
  return MakeSampleWord(count);
}

KestraFixture::KestraFixture(std::size_t slots, std::uint16_t channels)
    : m_header(TavisHeader::Current(slots, channels)), m_channels(channels) {}

KestraFixture& KestraFixture::withScans(std::uint64_t scans, Generator generator) {
  m_words.clear();
  m_words.reserve(scans * m_channels);
  for (std::uint64_t s = 0; s < scans; ++s)
    for (std::uint16_t c = 0; c < m_channels; ++c) m_words.push_back(generator(s, c));
  return *this;
}

KestraFixture& KestraFixture::withSampleWords(std::vector<std::uint16_t> words) {
  m_words = std::move(words);
  return *this;
}

KestraFixture& KestraFixture::withMark(std::uint32_t scan, std::optional<std::uint32_t> seconds,
                                       std::optional<std::string> comment) {
  EventMark m;
  m.Scan = scan;
  m.Seconds = seconds;
  m_marks.push_back(m);
  m_comments.push_back(comment.value_or(""));
  // An empty comment still sets Comment, so build() gives it a reference, which a mark without a
  // comment does not get.
  if (comment) m_marks.back().Comment = comment;
  return *this;
}

KestraFixture& KestraFixture::withTrailerValues(std::vector<std::int32_t> values) {
  m_rawTrailer = std::move(values);
  return *this;
}

KestraFixture& KestraFixture::withAnnotations(std::vector<std::string> texts) {
  m_annotations = std::move(texts);
  return *this;
}

KestraFixture& KestraFixture::withTail(std::vector<std::uint8_t> bytes) {
  m_tail = std::move(bytes);
  return *this;
}

KestraFixture& KestraFixture::growing() {
  m_growing = true;
  return *this;
}

std::vector<std::uint8_t> KestraFixture::build() const {
  TavisHeader h = m_header;
  std::vector<std::uint8_t> samples(2 * m_words.size());
  for (std::size_t i = 0; i < m_words.size(); ++i) le::put16(samples.data() + 2 * i, m_words[i]);

  std::vector<std::uint8_t> trailer, annotations, comments;
  if (!m_growing) {
    // One text per channel, as stored; missing ones are empty.
    std::vector<std::string> texts = m_annotations;
    // An empty list stays empty and takes no bytes; a list longer than the channel count is kept
    // whole.
    if (!texts.empty() && texts.size() < m_channels) texts.resize(m_channels);
    Result<std::vector<std::uint8_t>> a = EncodeUserAnnotations(texts);
    if (!a) throw std::invalid_argument(a.error().message());
    annotations = std::move(a.value());

    std::vector<EventMark> marks = m_marks;
    std::vector<std::string> commentTexts;
    for (std::size_t i = 0; i < marks.size(); ++i)
      if (marks[i].Comment) commentTexts.push_back(m_comments[i]);
    // Offsets count from the start of the annotations, so those are encoded first, and the trailer
    // comes last because its marks carry the offsets.
    EncodedComments encoded = EncodeMarkComments(commentTexts, static_cast<std::uint32_t>(annotations.size()));
    // encoded.offsets has one entry per commented mark, so next moves on only at those.
    std::size_t next = 0;
    for (EventMark& m : marks)
      if (m.Comment) m.CommentOffset = encoded.offsets[next++];
    comments = std::move(encoded.bytes);
    // Raw values replace only the trailer; the comment bytes of any marks are still written.
    trailer = m_rawTrailer ? EncodeTrailerValues(*m_rawTrailer) : EncodeTrailer(marks);

    h.DataByteCount = static_cast<std::uint32_t>(samples.size());
    h.TrailerByteCount = static_cast<std::uint32_t>(trailer.size());
    h.AnnotationByteCount = static_cast<std::uint16_t>(annotations.size());
  } else {
    // Trailer and annotation counts stay as set through header(), even though neither part is
    // written.
    h.DataByteCount = 0;
  }

  std::vector<std::uint8_t> image = EncodeHeader(h);
  for (const std::vector<std::uint8_t>* part : std::initializer_list<const std::vector<std::uint8_t>*>{&samples, &trailer, &annotations, &comments, &m_tail})
    image.insert(image.end(), part->begin(), part->end());
  return image;
}

void KestraFixture::writeTo(const std::filesystem::path& path) const {
  const std::vector<std::uint8_t> image = build();
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  // The end of the block above has closed the file before its name changes.
  std::filesystem::rename(temporary, path);
}

}  // namespace kestra::testing
