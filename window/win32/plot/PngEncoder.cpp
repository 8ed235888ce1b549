// PNG through GDI+: started once for the program's life (it keeps a thread of its own that must
// outlive every bitmap), the PNG encoder found by its MIME type, the file made in a stream in
// memory so that nothing is written before the whole picture is encoded.
#include "window/win32/plot/PngEncoder.h"

#include <objidl.h>
// gdiplus.h wants the COM interfaces above.
#include <gdiplus.h>
#include <mutex>
#include <vector>

namespace {

bool GdiplusStarted() {
    static bool started = false;
    static std::once_flag once;
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    });
    return started;
}

std::optional<CLSID> PngEncoderId() {
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok)
        return std::nullopt;
    for (UINT i = 0; i < count; ++i)
        if (encoders[i].MimeType && std::wstring_view(encoders[i].MimeType) == L"image/png")
            return encoders[i].Clsid;
    return std::nullopt;
}

// The stream's bytes from its start.
std::optional<std::string> StreamBytes(IStream* stream) {
    STATSTG status{};
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)))
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(status.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    ULONG read = 0;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) ||
        read != bytes.size())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> EncodePng(HBITMAP bitmap, std::string& reason) {
    if (!GdiplusStarted()) {
        reason = "GDI+ did not start";
        return std::nullopt;
    }
    const std::optional<CLSID> png = PngEncoderId();
    if (!png) {
        reason = "the system has no PNG encoder";
        return std::nullopt;
    }
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        reason = "no memory for the picture";
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    {
        Gdiplus::Bitmap picture(bitmap, nullptr);
        if (picture.GetLastStatus() == Gdiplus::Ok &&
            picture.Save(stream, &*png, nullptr) == Gdiplus::Ok)
            bytes = StreamBytes(stream);
    }
    stream->Release();
    if (!bytes)
        reason = "the picture could not be encoded as PNG";
    return bytes;
}
