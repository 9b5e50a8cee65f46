#include "host/trace.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace host {

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

std::string Trace::open(const std::filesystem::path& path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return "cannot write trace file " + path.string() + ": " + std::strerror(errno);
  return "";
}

void Trace::line(std::string_view kind, std::string_view content) {
  if (sink_) sink_(std::string(kind) + ' ' + std::string(content));
  if (!file_) return;
  std::fwrite(kind.data(), 1, kind.size(), file_);
  std::fputc(' ', file_);
  std::fwrite(content.data(), 1, content.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void Trace::line(std::string_view kind) {
  if (sink_) sink_(kind);
  if (!file_) return;
  std::fwrite(kind.data(), 1, kind.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace host
