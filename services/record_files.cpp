/*
 * Keeps numbered record files open and moves whole fixed-length records between each file and a
 * buffer of its own. Opening a number sizes its buffer; read_record and write_record then transfer
 * that entire buffer at an offset worked out from the record number. Callers therefore store
 * before they write, and look at record_buffer after they read. A negative handle in files_ marks
 * a free number, and errors of the machine's file layer become an Error passed to fail, which does
 * not return.
 */
#include <algorithm>
#include <limits>

#include "platform/machine.h"
#include "services/services.h"

namespace services {
namespace {

constexpr int longest_record = 32767;

// Callers test for none before they ask, so that case is listed only to complete the switch.
Error file_error(platform::DosError error) {
  switch (error) {
    case platform::DosError::bad_file_name:
      return Error::bad_file_name;
    case platform::DosError::path_not_found:
      return Error::path_not_found;
    case platform::DosError::too_many_files:
      return Error::too_many_files;
    case platform::DosError::permission_denied:
      return Error::permission_denied;
    case platform::DosError::disk_full:
      return Error::disk_full;
    case platform::DosError::access_error:
    case platform::DosError::none:
      break;
  }
  return Error::path_file_access_error;
}

// A view of the string's own storage, so a read through it changes the buffer in place. Its size
// is the record length, which sets how many bytes are transferred.
std::span<std::uint8_t> bytes_of(std::string& buffer) {
  return {reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()};
}

}  // namespace

void Services::open_record_file(std::string_view name, int number, int record_length, Caller at) {
  step();
  // The range is tested first, so files_ is not indexed out of bounds. A number already in use is
  // refused, since overwriting its slot would lose the open handle.
  require(number >= 1 && number <= max_file_number && files_[number].handle < 0,
          Op::open_record_file, at);
  require(record_length >= 1 && record_length <= longest_record, Op::open_record_file, at);
  const platform::DosFiles::Opened opened = machine_.files().open(name);
  if (opened.error != platform::DosError::none) {
    fail(file_error(opened.error), Op::open_record_file, at);
  }
  // Filled only after a successful open, so a failed one leaves the number free.
  files_[number] = {opened.handle, record_length, std::string(record_length, '\0')};
}

Services::RecordFile& Services::open_file(int number, Op op, Caller at) {
  require(number >= 1 && number <= max_file_number && files_[number].handle >= 0, op, at);
  return files_[number];
}

// Where a record starts in its file; record numbers count from 1.
std::uint64_t Services::record_offset(const RecordFile& file, std::int64_t record, Op op,
                                      Caller at) {
  if (record < 1 || record > std::numeric_limits<std::int32_t>::max()) {
    fail(Error::bad_record_number, op, at);
  }
  // Both factors are widened first: record 3 of length 128 starts at 256, while the highest record
  // numbers pass 32 bits.
  return static_cast<std::uint64_t>(record - 1) * static_cast<std::uint64_t>(file.length);
}

void Services::read_record(int number, std::int64_t record, Caller at) {
  step();
  RecordFile& file = open_file(number, Op::read_record, at);
  const std::uint64_t offset = record_offset(file, record, Op::read_record, at);
  const platform::DosError error =
      machine_.files().read(file.handle, offset, bytes_of(file.buffer));
  if (error != platform::DosError::none) fail(file_error(error), Op::read_record, at);
}

void Services::write_record(int number, std::int64_t record, Caller at) {
  step();
  RecordFile& file = open_file(number, Op::write_record, at);
  const std::uint64_t offset = record_offset(file, record, Op::write_record, at);
  const platform::DosError error =
      machine_.files().write(file.handle, offset, bytes_of(file.buffer));
  if (error != platform::DosError::none) fail(file_error(error), Op::write_record, at);
}

void Services::close_file(Caller) {
  step();
  close_all_files();
}

void Services::close_file(int number, Caller) {
  step();
  // Closing a number that is out of range or not open does nothing, unlike reading or writing it.
  if (number < 1 || number > max_file_number || files_[number].handle < 0) return;
  machine_.files().close(files_[number].handle);
  files_[number] = RecordFile{};
}

void Services::close_all_files() {
  for (RecordFile& file : files_) {
    if (file.handle >= 0) machine_.files().close(file.handle);
    file = RecordFile{};
  }
}

std::string_view Services::record_buffer(int number) const {
  // An out-of-range number gives an empty view instead of a failure, as does a closed one through
  // its empty buffer.
  if (number < 1 || number > max_file_number) return {};
  return files_[number].buffer;
}

void Services::store_record_buffer(int number, std::string_view value, Caller at) {
  step();
  RecordFile& file = open_file(number, Op::store_record_buffer, at);
  // A record of one byte (the zoom scratch file's, 1,681 each visit) is set in place: the
  // library's copy and fill would cost a call each, which a sanitizer build checks again.
  if (file.buffer.size() == 1 && !value.empty()) {
    file.buffer[0] = value[0];
    return;
  }
  // A longer value is cut without an error: at length 4, "abcdef" is kept as "abcd" and "ab" gets
  // two spaces.
  const std::size_t kept = std::min(value.size(), file.buffer.size());
  std::copy_n(value.begin(), kept, file.buffer.begin());
  std::fill(file.buffer.begin() + static_cast<std::ptrdiff_t>(kept), file.buffer.end(), ' ');
}

}  // namespace services
