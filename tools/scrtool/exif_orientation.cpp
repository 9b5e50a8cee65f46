// EXIF is read by libexif, which knows the format's byte orders and offsets.
#include "tools/scrtool/exif_orientation.h"

#include <libexif/exif-data.h>

namespace scrtool {

int exif_orientation(const unsigned char* segment, std::size_t size) {
  ExifData* data = exif_data_new();
  if (data == nullptr) return 1;
  // Read as it is: no tags added or "fixed" after loading.
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, segment, static_cast<unsigned int>(size));
  int orientation = 1;
  const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->size >= 2) {
    orientation = exif_get_short(entry->data, exif_data_get_byte_order(data));
  }
  exif_data_unref(data);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace scrtool
