# The libraries native scrtool links, built for WebAssembly from Debian's source packages
# (fetched by scripts/web-sources into FOURPLANE_WEB_SOURCES) as static libraries, with the
# configuration Debian's native builds have: PNG::PNG (libpng with zlib), JPEG::JPEG
# (libjpeg-turbo without its SIMD code, which decodes to the same pixels) and EXIF::EXIF
# (libexif, for a photo's orientation). Their own build
# scripts do not suit this: zlib's needs files the Debian tarball leaves out, and
# libjpeg-turbo's measures sizes by running test programs, which a cross build cannot.
set(FOURPLANE_WEB_SOURCES ${CMAKE_SOURCE_DIR}/build/web-sources CACHE PATH
    "Debian's sources of the converter's libraries (scripts/web-sources fetches them)")
set(sources ${FOURPLANE_WEB_SOURCES})
foreach(library zlib libpng1.6 libjpeg-turbo libexif)
  if(NOT EXISTS ${sources}/${library}.version)
    message(FATAL_ERROR "${sources}/${library} is missing: scripts/web-sources fetches it "
                        "(scripts/build-web runs it)")
  endif()
endforeach()
enable_language(C)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/converter_libraries)
# Other people's code: their warnings are not ours to fix.
set(library_options -O3 -w)

# zlib: the configure script's zconf.h is zconf.h.in as it stands.
set(zlib_dir ${sources}/zlib)
configure_file(${zlib_dir}/zconf.h.in ${generated}/zlib/zconf.h COPYONLY)
add_library(wasm_zlib STATIC)
foreach(file adler32 compress crc32 deflate gzclose gzlib gzread gzwrite inflate infback
             inftrees inffast trees uncompr zutil)
  target_sources(wasm_zlib PRIVATE ${zlib_dir}/${file}.c)
endforeach()
target_include_directories(wasm_zlib PUBLIC ${zlib_dir} ${generated}/zlib)
target_compile_options(wasm_zlib PRIVATE ${library_options})

# libpng: the default configuration, which Debian's build keeps; only the zlib version it
# names is filled in, as its own configuration step does.
set(png_dir ${sources}/libpng1.6)
file(READ ${png_dir}/scripts/pnglibconf.h.prebuilt png_config)
file(STRINGS ${zlib_dir}/zlib.h zlib_vernum REGEX "^#define ZLIB_VERNUM ")
string(REGEX REPLACE "^#define ZLIB_VERNUM ([0-9a-fx]+).*" "\\1" zlib_vernum "${zlib_vernum}")
string(REGEX REPLACE "#define PNG_ZLIB_VERNUM 0 [^\n]*" "#define PNG_ZLIB_VERNUM ${zlib_vernum}"
       png_config "${png_config}")
file(CONFIGURE OUTPUT ${generated}/png/pnglibconf.h CONTENT "${png_config}" @ONLY)
add_library(wasm_png STATIC)
foreach(file png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
             pngwio pngwrite pngwtran pngwutil)
  target_sources(wasm_png PRIVATE ${png_dir}/${file}.c)
endforeach()
target_include_directories(wasm_png PUBLIC ${png_dir} ${generated}/png)
target_compile_options(wasm_png PRIVATE ${library_options})
target_link_libraries(wasm_png PUBLIC wasm_zlib)
add_library(PNG::PNG ALIAS wasm_png)

# libjpeg-turbo: the libjpeg 6b interface with arithmetic coding and the memory source and
# destination, as Debian builds it; wasm32's size_t is 4 bytes and it shifts right signed.
set(jpeg_dir ${sources}/libjpeg-turbo)
file(STRINGS ${jpeg_dir}/CMakeLists.txt jpeg_version REGEX "^set\\(VERSION [0-9.]+\\)")
string(REGEX REPLACE "^set\\(VERSION ([0-9.]+)\\)" "\\1" VERSION "${jpeg_version}")
string(REPLACE "." ";" version_parts ${VERSION})
list(GET version_parts 0 major)
list(GET version_parts 1 minor)
list(GET version_parts 2 revision)
math(EXPR LIBJPEG_TURBO_VERSION_NUMBER "${major} * 1000000 + ${minor} * 1000 + ${revision}")
set(JPEG_LIB_VERSION 62)
set(BITS_IN_JSAMPLE 8)
set(C_ARITH_CODING_SUPPORTED 1)
set(D_ARITH_CODING_SUPPORTED 1)
set(MEM_SRCDST_SUPPORTED 1)
set(WITH_SIMD 0)
set(RIGHT_SHIFT_IS_UNSIGNED 0)
set(HAVE_BUILTIN_CTZL 1)
set(HAVE_INTRIN_H 0)
set(BUILD "fourplane")
set(INLINE "__inline__ __attribute__((always_inline))")
set(THREAD_LOCAL "")
set(CMAKE_PROJECT_NAME libjpeg-turbo)
set(SIZE_T 4)
set(COPYRIGHT_YEAR "")
foreach(header jconfig jconfigint jversion)
  configure_file(${jpeg_dir}/${header}.h.in ${generated}/jpeg/${header}.h)
endforeach()
add_library(wasm_jpeg STATIC ${jpeg_dir}/jsimd_none.c)
foreach(file jcapimin jcapistd jccoefct jccolor jcdctmgr jchuff jcicc jcinit jcmainct jcmarker
             jcmaster jcomapi jcparam jcphuff jcprepct jcsample jctrans jdapimin jdapistd jdatadst
             jdatasrc jdcoefct jdcolor jddctmgr jdhuff jdicc jdinput jdmainct jdmarker jdmaster
             jdmerge jdphuff jdpostct jdsample jdtrans jerror jfdctflt jfdctfst jfdctint jidctflt
             jidctfst jidctint jidctred jquant1 jquant2 jutils jmemmgr jmemnobs jaricom jcarith
             jdarith)
  target_sources(wasm_jpeg PRIVATE ${jpeg_dir}/${file}.c)
endforeach()
target_include_directories(wasm_jpeg PUBLIC ${jpeg_dir} ${generated}/jpeg)
target_compile_options(wasm_jpeg PRIVATE ${library_options})
add_library(JPEG::JPEG ALIAS wasm_jpeg)

# libexif: its configure step gives it only a package name and localtime_r here; no
# translations, which a picture's orientation never needs.
set(exif_dir ${sources}/libexif)
file(WRITE ${generated}/exif/config.h
     "#define GETTEXT_PACKAGE \"libexif-12\"\n#define HAVE_LOCALTIME_R 1\n")
# Its headers' fixed-size integers, which configure finds in <stdint.h>.
file(WRITE ${generated}/exif/libexif/_stdint.h "#include <stdint.h>\n")
file(GLOB exif_sources ${exif_dir}/libexif/*.c ${exif_dir}/libexif/*/*.c)
add_library(wasm_exif STATIC ${exif_sources})
target_include_directories(wasm_exif PUBLIC ${exif_dir} ${generated}/exif PRIVATE ${exif_dir}/libexif)
target_compile_options(wasm_exif PRIVATE ${library_options})
add_library(EXIF::EXIF ALIAS wasm_exif)
