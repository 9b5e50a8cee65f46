#pragma once
#include "host/capture_content.h"

namespace host {

// The page's drive (web/drive.js): one store in the browser for every tab, which the program
// sees as the folder /drive of the module's memory file system.

constexpr const char* page_drive_dir = "/drive";

// Fills /drive from the store, and offers the page the editor's rule for the names of the
// pictures it may put there.
void mount_page_drive();
// Stores what the program changed in /drive since it was last stored.
void keep_page_drive();

// Captures stored into the drive itself: numbered past the highest number stored, both files
// in one write that never replaces a file, under a lock that every tab of the page takes, so
// two tabs capturing at once each get their own number. A capture is told saved only once the
// store has committed it.
class PageCaptureStore : public CaptureStore {
 public:
  CaptureResult store(const CaptureContent& content) override;
};

}  // namespace host
