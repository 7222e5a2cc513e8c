/*
 * Compresses 8-bit pixels to JPEG in memory and unpacks JPEG bytes to RGB through libjpeg. The
 * library reports fatal errors through a callback that must not return, so both directions install
 * on_error, which jumps back to the setjmp point, where a std::runtime_error is thrown.
 */
#include "jpeg_io.hpp"

#include <jpeglib.h>
#include <cstdio>

#include <csetjmp>
#include <cstdlib>
#include <stdexcept>

namespace artgen {

namespace {
// pub has to stay the first member: on_error receives a pointer to it and casts that to the whole
// struct.
struct ErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
    std::longjmp(err->jump, 1);
}
}  // namespace

std::vector<std::uint8_t> encode_jpeg(const std::uint8_t* data, int w, int h, int channels, int quality) {
    jpeg_compress_struct cinfo;
    ErrorMgr err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    unsigned char* mem = nullptr;
    unsigned long mem_size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        throw std::runtime_error("jpeg encode failed");
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &mem_size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Reads the component count and colour space set above and resets quality and sampling, so
    // those are changed after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    // The defaults halve the chroma resolution both ways; factors of 1 keep it full.
    if (channels == 3 && quality >= 90)
        for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(data + std::size_t(cinfo.next_scanline) * w * channels);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // mem and mem_size are final only after jpeg_finish_compress, and the caller has to free the
    // buffer.
    std::vector<std::uint8_t> out(mem, mem + mem_size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

std::vector<std::uint8_t> encode_jpeg(const Image& img, int quality) {
    auto px = img.to_rgb8();
    return encode_jpeg(px.data(), img.width, img.height, 3, quality);
}

Raster decode_jpeg(const std::vector<std::uint8_t>& bytes) {
    jpeg_decompress_struct cinfo;
    ErrorMgr err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    Raster r;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("jpeg decode failed");
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Goes between reading the header, which picks a default, and starting, which fixes the output
    // size.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    r.width = int(cinfo.output_width);
    r.height = int(cinfo.output_height);
    r.channels = 3;
    r.data.resize(std::size_t(r.width) * r.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &r.data[std::size_t(cinfo.output_scanline) * r.width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return r;
}

}  // namespace artgen
