// error_texts.cpp -- in the node build, what strerror() says for an error
// number, worded as the native build on Linux words it.
//
// The tools show the reason for a failed file operation as strerror()'s
// text ("d88info: can't read 'IMAGE': Input/output error"). The C library of
// the WebAssembly build words some of the reasons a file operation can meet
// otherwise ("I/O error"); the link (-Wl,--wrap=strerror) sends every call
// of strerror, the library's own included, here, so that the node build says
// what the native one says. Every other error number keeps the library's text.

#include <cerrno>
#include <cstring>

extern "C" char* __real_strerror(int error);

extern "C" char* __wrap_strerror(int error)
{
    const char* text = nullptr;
    switch (error) {
    case EIO: text = "Input/output error"; break;
    case ENOMEM: text = "Cannot allocate memory"; break;
    case EBUSY: text = "Device or resource busy"; break;
    case EXDEV: text = "Invalid cross-device link"; break;
    case EMFILE: text = "Too many open files"; break;
    case ENOTTY: text = "Inappropriate ioctl for device"; break;
    case ESPIPE: text = "Illegal seek"; break;
    case ENAMETOOLONG: text = "File name too long"; break;
    case ELOOP: text = "Too many levels of symbolic links"; break;
    case EOVERFLOW: text = "Value too large for defined data type"; break;
    case EDQUOT: text = "Disk quota exceeded"; break;
    case EOPNOTSUPP: text = "Operation not supported"; break;
    case ETIMEDOUT: text = "Connection timed out"; break;
    case EILSEQ: text = "Invalid or incomplete multibyte or wide character"; break;
    default: return __real_strerror(error);
    }
    return const_cast<char*>(text);
}
