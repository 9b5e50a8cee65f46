#include "tools/scrtool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_descriptor.h"
#include "tools/scrtool/input_file.h"

namespace scrtool {
namespace {

#if !defined(__EMSCRIPTEN__)
constexpr const char* access_acl = "system.posix_acl_access";
#endif

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the new file at fd what the file it replaces had, as far as the caller may: its owner
// and group (only root may give a file away; a member of the group may keep the group), its
// permission bits and its access ACL. Where the group cannot be kept, the group's bits are
// dropped, since they would now grant a different set of users. A picture runs nothing, so
// set-user-ID, set-group-ID and sticky bits are dropped too.
void keep_permissions(int fd, const std::filesystem::path& old_path, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither: the file stays the caller's own, in the caller's group.
  }
  struct stat now {};
  const bool same_group = fstat(fd, &now) == 0 && now.st_gid == old.st_gid;
  constexpr mode_t permissions = S_IRWXU | S_IRWXG | S_IRWXO;
  const mode_t mode = old.st_mode & permissions & (same_group ? permissions : ~S_IRWXG);
  fchmod(fd, mode);
  if (!same_group) return;
#if defined(__EMSCRIPTEN__)
  // The page's converter writes into the module's memory, where files have no ACLs.
  (void)old_path;
#else
  // An ACL's extra entries narrow or widen what the group bits (then its mask) say; without
  // them the mask would become the owning group's own permission.
  std::array<char, 4096> acl;
  const ssize_t size = lgetxattr(old_path.c_str(), access_acl, acl.data(), acl.size());
  if (size > 0 && fsetxattr(fd, access_acl, acl.data(), static_cast<std::size_t>(size), 0) != 0) {
    fchmod(fd, mode & ~S_IRWXG);
  }
#endif
}

// Flushes a directory's entries to the disk, so that a rename in it lasts a power cut.
void sync_directory(const std::filesystem::path& dir) {
  const platform::FileDescriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) fsync(fd.get());
}

}  // namespace

std::string output_problem(const std::filesystem::path& path, bool overwrite,
                           const std::vector<std::filesystem::path>& inputs) {
  struct stat out {};
  if (lstat(path.c_str(), &out) != 0) return "";  // nothing there yet
  const std::string name = shown_name(path);
  if (S_ISDIR(out.st_mode)) return "cannot write " + name + ": it is a directory";
  if (!S_ISREG(out.st_mode)) {
    return "cannot write " + name + ": it is " + kind_of_file(out.st_mode) +
           ", and only an ordinary file is ever replaced";
  }
  for (const auto& input : inputs) {
    struct stat in {};
    if (stat(input.c_str(), &in) == 0 && platform::same_file(in, out)) {
      return "cannot write " + name + ": it is the input " + shown_name(input);
    }
  }
  if (!overwrite) return name + " exists; use --force to overwrite it";
  return "";
}

std::string write_file_safely(const std::filesystem::path& path, const std::string& bytes,
                              bool overwrite, const std::vector<std::filesystem::path>& inputs,
                              const std::function<void()>& before_last_check) {
  if (std::string problem = output_problem(path, overwrite, inputs); !problem.empty()) {
    return problem;
  }
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkostemp creates the file with O_EXCL and mode 0600: nobody else can open it meanwhile.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return "cannot write " + shown_name(path) + ": " + std::strerror(errno);
  const int write_error = platform::write_all(fd, bytes);
  std::string reason = write_error == 0 ? "" : std::strerror(write_error);
  if (reason.empty() && fsync(fd) != 0) reason = std::strerror(errno);
  if (reason.empty()) {
    struct stat old {};
    if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      keep_permissions(fd, path, old);
    } else {
      fchmod(fd, new_file_mode());
    }
  }
  // One close, checked: a write error may show only there.
  if (close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (!reason.empty()) {
    unlink(temp.c_str());
    return "cannot write " + shown_name(path) + ": " + reason;
  }
  // Checked again just before the rename, which replaces whatever entry stands there.
  if (before_last_check) before_last_check();
  if (std::string problem = output_problem(path, overwrite, inputs); !problem.empty()) {
    unlink(temp.c_str());
    return problem;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    unlink(temp.c_str());
    return "cannot write " + shown_name(path) + ": " + why;
  }
  sync_directory(dir);
  return "";
}

}  // namespace scrtool
