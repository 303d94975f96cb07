#include "system.h"

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

namespace {

// The cast goes through intptr_t so that the value survives both ways. INVALID_HANDLE_VALUE is -1
// in this form, the same number that marks a closed File.
HANDLE handleOf(long long handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// The system's text for error, without the line end it comes with.
std::string errorText(DWORD error = GetLastError())
{
	// The default argument is evaluated at the call, so the last error is read before anything
	// here can change it. With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to its
	// own buffer in text, hence the cast and the LocalFree.
	char* text = NULL;
	FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
	               error, 0, reinterpret_cast<char*>(&text), 0, NULL);
	// A number that the system has no text for still gives something to show: 12345 becomes "error
	// 12345".
	std::string said = text ? text : "error " + std::to_string(error);
	LocalFree(text);
	// Text made of nothing but these characters becomes empty: npos + 1 wraps to 0, and all of it
	// is erased.
	said.erase(said.find_last_not_of(" .\r\n") + 1);
	return said;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the root of path ends: after "C:\" or "\\server\share".
size_t rootLength(const nativeString& path)
{
	// "C:\x" has a root of 3 characters. "C:x", which is relative to the drive's current
	// directory, has one of 2.
	if (path.size() >= 2 && path[1] == L':')
		return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
	// In "\\server\share\dir" the separator after the server is at 8 and the one after the share
	// at 14, so the root is the first 14 characters, without a separator at its end. With nothing
	// after the share, the whole path is root.
	if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
		size_t at = path.find_first_of(L"\\/", 2);
		if (at != nativeString::npos)
			at = path.find_first_of(L"\\/", at + 1);
		return at == nativeString::npos ? path.size() : at;
	}
	return 0;
}

// A final path without the "\\?\" that the system puts before it.
nativeString withoutLongPrefix(const nativeString& path)
{
	// "\\?\UNC\server\share" becomes "\\server\share". This test has to come first, since the
	// shorter prefix matches too and would leave "UNC\server\share".
	if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
		return L"\\\\" + path.substr(8);
	if (path.compare(0, 4, L"\\\\?\\") == 0)
		return path.substr(4);
	return path;
}

}  // namespace

bool realDirectory(const nativeString& path, nativeString& real, std::string& why)
{
	// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at all. Without
	// FILE_FLAG_OPEN_REPARSE_POINT a link is followed, so the handle is that of the directory it
	// leads to.
	const HANDLE directory = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
	                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
	                                     FILE_FLAG_BACKUP_SEMANTICS, NULL);
	if (directory == INVALID_HANDLE_VALUE) {
		why = errorText();
		return false;
	}
	BY_HANDLE_FILE_INFORMATION information;
	// A regular file opens just as well with these flags, so the attributes decide.
	const bool isDirectory = GetFileInformationByHandle(directory, &information) &&
	                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
	std::vector<wchar_t> buffer(32768);
	DWORD length = isDirectory ? GetFinalPathNameByHandleW(directory, buffer.data(), static_cast<DWORD>(buffer.size()),
	                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
	                           : 0;
	CloseHandle(directory);
	if (!isDirectory) {
		why = errorText(ERROR_DIRECTORY);
		return false;
	}
	// Where the volume cannot give a final path, the full path stands in, which is absolute but
	// has its links unresolved. A length of the buffer's size or more means that the path did not
	// fit and the buffer does not hold it.
	if (length == 0 || length >= buffer.size())
		length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
	if (length == 0 || length >= buffer.size()) {
		why = errorText();
		return false;
	}
	real.assign(buffer.data(), length);
	real = withoutLongPrefix(real);
	// "C:\a\" loses its last separator, while "C:\" keeps it as part of the root, so that one
	// directory has one spelling.
	while (real.size() > rootLength(real) && isSeparator(real.back()))
		real.pop_back();
	return true;
}

nativeString absolutePath(const nativeString& path)
{
	std::vector<wchar_t> buffer(32768);
	const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
	return length == 0 || length >= buffer.size() ? nativeString() : nativeString(buffer.data(), length);
}

nativeString parentOf(const nativeString& path)
{
	const size_t root = rootLength(path);
	const size_t separator = path.find_last_of(L"\\/");
	if (separator == nativeString::npos || separator < root)
		return path;
	return separator + 1 <= root ? path.substr(0, root) : path.substr(0, std::max(separator, root));
}

nativeString joined(const nativeString& directory, const nativeString& name)
{
	// "C:\" ends in a separator and gives "C:\x" for "x"; a share's root, "\\server\share", ends
	// in none and gets one.
	return !directory.empty() && isSeparator(directory.back()) ? directory + name : directory + L"\\" + name;
}

std::string printable(const nativeString& text)
{
	// The first call only measures and the second converts. The length is passed, so no
	// terminating NUL is counted in size. Size is in bytes of UTF-8, which can exceed the count of
	// wide characters: one U+00E9 takes two. Empty text measures 0 and skips the second call.
	const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
	std::string converted(size > 0 ? size : 0, '\0');
	if (size > 0)
		WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &converted[0], size, NULL, NULL);
	return converted;
}

nativeString fromUtf8(const std::string& text)
{
	// Without MB_ERR_INVALID_CHARS, bytes that are not UTF-8 are replaced rather than refused, so
	// a caller that must reject them has to test beforehand.
	const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
	nativeString converted(size > 0 ? size : 0, L'\0');
	if (size > 0)
		MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &converted[0], size);
	return converted;
}

unsigned long processId() { return GetCurrentProcessId(); }

namespace {

// The owner's security identifier as text, or empty where the file system
// keeps none (FAT) or it cannot be read.  A link is asked about itself.
std::string ownerOf(const nativeString& path)
{
	// READ_CONTROL is the right to read the security descriptor, and asks for none of the file's
	// data.
	const HANDLE opened = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                                  NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
	if (opened == INVALID_HANDLE_VALUE)
		return std::string();
	PSID owner = NULL;
	PSECURITY_DESCRIPTOR descriptor = NULL;
	std::string text;
	// owner points into descriptor, so the descriptor is freed only after the identifier has been
	// turned into text.
	if (GetSecurityInfo(opened, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, NULL, NULL, NULL, &descriptor) ==
	        ERROR_SUCCESS &&
	    owner != NULL) {
		char* converted = NULL;
		if (ConvertSidToStringSidA(owner, &converted)) {
			text = converted;
			LocalFree(converted);
		}
	}
	if (descriptor != NULL)
		LocalFree(descriptor);
	CloseHandle(opened);
	return text;
}

}  // namespace

Entry entryOf(const nativeString& path)
{
	const DWORD attributes = GetFileAttributesW(path.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return Entry{false, false, false, false, ""};
	// A junction or any other reparse point counts as a link too. A link to a directory has both
	// attributes, so isDirectory and isLink can be true together here, and a caller that wants a
	// real directory has to test both.
	const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY, link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
	return Entry{true, directory, link, !directory && !link && !(attributes & FILE_ATTRIBUTE_DEVICE), ownerOf(path)};
}

bool isProgram(const nativeString& path)
{
	const DWORD attributes = GetFileAttributesW(path.c_str());
	return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The local system, and the administrators, who own what an elevated
// program makes.
bool isSystemOwner(const std::string& owner) { return owner == "S-1-5-18" || owner == "S-1-5-32-544"; }

File::~File()
{
	if (isOpen())
		CloseHandle(handleOf(handle));
}

namespace {

// Shared for reading and writing, so that the tool can rewrite a file the
// step holds, and for deleting but where share says not; a link or junction
// is opened itself, not followed.
bool openFile(long long& handle, const nativeString& path, DWORD access, DWORD disposition, std::string& why,
              DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
{
	// Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open here, so a File is not made
	// from one.
	const HANDLE opened = CreateFileW(path.c_str(), access, share, NULL, disposition, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
	if (opened == INVALID_HANDLE_VALUE) {
		why = errorText();
		return false;
	}
	handle = static_cast<long long>(reinterpret_cast<intptr_t>(opened));
	return true;
}

}  // namespace

bool File::openExisting(const nativeString& path, std::string& why)
{
	return openFile(handle, path, GENERIC_READ, OPEN_EXISTING, why);
}

bool File::create(const nativeString& path, bool& exists, std::string& why)
{
	const bool made = openFile(handle, path, GENERIC_WRITE, CREATE_NEW, why);
	const DWORD error = GetLastError();
	exists = !made && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
	return made;
}

bool File::regular(unsigned long long& size) const
{
	// Both are read from the open handle, so they describe the file opened, whatever its name
	// leads to now. A link that was opened itself is turned away by its reparse attribute.
	FILE_BASIC_INFO basic;
	FILE_STANDARD_INFO standard;
	// A pipe or a device is no file on a disk, whatever its attributes say.
	if (!GetFileInformationByHandleEx(handleOf(handle), FileBasicInfo, &basic, sizeof basic) ||
	    !GetFileInformationByHandleEx(handleOf(handle), FileStandardInfo, &standard, sizeof standard) ||
	    (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ||
	    GetFileType(handleOf(handle)) != FILE_TYPE_DISK)
		return false;
	size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
	return true;
}

namespace {

// Up to limit bytes of file from its start into content; false on a read
// error.
// The buffer grows as the file gives more, so that a limit far above what
// files hold (a settings file's) costs a small file nothing.
bool readFromStartOf(HANDLE file, size_t limit, std::string& content)
{
	content.clear();
	size_t got = 0;
	while (got < limit) {
		if (got == content.size())
			content.resize(std::min<size_t>(limit, std::max<size_t>(2 * got, 4096)));
		OVERLAPPED at = {};
		at.Offset = static_cast<DWORD>(got);
		DWORD n = 0;
		const DWORD wanted = static_cast<DWORD>(std::min<size_t>(content.size() - got, 1 << 20));
		if (!ReadFile(file, &content[got], wanted, &n, &at)) {
			const bool end = GetLastError() == ERROR_HANDLE_EOF;
			content.resize(got);
			return end;
		}
		if (n == 0)
			break;
		got += n;
	}
	content.resize(got);
	return true;
}

}  // namespace

bool File::readFromStart(size_t limit, std::string& content) const
{
	return readFromStartOf(handleOf(handle), limit, content);
}

bool File::write(const std::string& content, size_t& written, std::string& why)
{
	written = 0;
	while (written < content.size()) {
		DWORD n = 0;
		const DWORD wanted = static_cast<DWORD>(std::min<size_t>(content.size() - written, 1 << 20));
		// A call that succeeds but takes nothing ends the loop too, which would otherwise repeat
		// without progress.
		if (!WriteFile(handleOf(handle), content.data() + written, wanted, &n, NULL) || n == 0) {
			why = errorText();
			return false;
		}
		written += n;
	}
	return true;
}

bool File::close(std::string& why)
{
	const HANDLE closing = handleOf(handle);
	// Cleared first, so that the destructor does not close the same value again; by then the
	// system may have given it to another object.
	handle = -1;
	if (!CloseHandle(closing)) {
		why = errorText();
		return false;
	}
	return true;
}

bool removeFile(const nativeString& path)
{
	// A file already gone counts as removed; other failures, a missing directory among them, do
	// not.
	return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool replaceFile(const nativeString& from, const nativeString& to, std::string& why)
{
	// MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of becoming a
	// copy that could stop halfway.
	if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
		why = errorText();
		return false;
	}
	return true;
}

ErrorCapture::~ErrorCapture()
{
	if (saved != -1)
		stop();
}

namespace {

// A file that goes when its last handle closes, the client's included, and
// that no program started meanwhile inherits.
HANDLE openTemporary(const nativeString& path, DWORD disposition)
{
	// The NULL security attributes are what keep the handle from being inherited. Sharing for
	// deletion matters because a file marked to go on close can be opened again only by one who
	// shares that.
	return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                   NULL, disposition, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
}

void inheritable(int fd, bool inherited)
{
	// The flag is set on the handle beneath the descriptor, since handles are what a new process
	// inherits.
	SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), HANDLE_FLAG_INHERIT,
	                     inherited ? HANDLE_FLAG_INHERIT : 0);
}

}  // namespace

// Windows' run-time reads no stream from memory: the text goes to a file
// in the user's temporary directory that goes when the stream is closed.
FILE* memoryStream(const std::string& text, std::string& why)
{
	wchar_t directory[MAX_PATH + 1], name[MAX_PATH + 1];
	const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
	if (length == 0 || length > MAX_PATH || GetTempFileNameW(directory, L"wcs", 0, name) == 0) {
		why = "no temporary file: " + errorText();
		return NULL;
	}
	const HANDLE opened = openTemporary(name, OPEN_EXISTING);
	if (opened == INVALID_HANDLE_VALUE) {
		why = "no temporary file: " + errorText();
		DeleteFileW(name);
		return NULL;
	}
	DWORD written = 0;
	const bool whole = text.empty() || (WriteFile(opened, text.data(), static_cast<DWORD>(text.size()), &written, NULL) &&
	                                    written == text.size());
	if (!whole || SetFilePointer(opened, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
		why = "the temporary file cannot be written: " + errorText();
		CloseHandle(opened);
		return NULL;
	}
	const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(opened), _O_RDONLY | _O_BINARY);
	if (fd == -1) {
		CloseHandle(opened);
		why = "no descriptor for a temporary file";
		return NULL;
	}
	FILE* stream = _fdopen(fd, "rb");
	if (stream == NULL) {
		_close(fd);
		why = "no stream for a temporary file";
	}
	return stream;
}

// The run-time's standard error, which _popen gives the interpreter, moved
// to a file in the user's temporary directory where it takes one (a build
// tree that cannot be written still builds when its copy is right), else at
// path.
bool ErrorCapture::start(const nativeString& path, size_t keep, bool& exists, std::string& why)
{
	limit = keep;
	fflush(stderr);
	exists = false;
	HANDLE opened = INVALID_HANDLE_VALUE;
	wchar_t directory[MAX_PATH + 1], name[MAX_PATH + 1];
	const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
	if (length > 0 && length <= MAX_PATH && GetTempFileNameW(directory, L"wcs", 0, name) != 0) {
		opened = openTemporary(name, OPEN_EXISTING);
		if (opened == INVALID_HANDLE_VALUE)
			DeleteFileW(name);
	}
	if (opened == INVALID_HANDLE_VALUE) {
		opened = openTemporary(path, CREATE_NEW);
		if (opened == INVALID_HANDLE_VALUE) {
			const DWORD error = GetLastError();
			exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
			why = errorText(error);
			return false;
		}
	}
	file = _open_osfhandle(reinterpret_cast<intptr_t>(opened), _O_RDWR | _O_BINARY);
	if (file == -1) {
		CloseHandle(opened);
		why = "no descriptor for it";
		return false;
	}
	// The build tool's own standard error is kept from the client, and
	// from whatever the client leaves running.
	saved = _dup(2);
	if (saved == -1 || _dup2(file, 2) != 0) {
		if (saved != -1)
			_close(saved);
		_close(file);
		saved = file = -1;
		why = "standard error cannot be moved";
		return false;
	}
	inheritable(saved, false);
	inheritable(2, true);
	return true;
}

std::string ErrorCapture::stop()
{
	std::string said;
	if (saved == -1)
		return said;
	fflush(stderr);
	_dup2(saved, 2);
	inheritable(2, true);
	_close(saved);
	saved = -1;
	// What was read before an error is shown all the same.
	readFromStartOf(reinterpret_cast<HANDLE>(_get_osfhandle(file)), limit, said);
	_close(file);
	file = -1;
	return said;
}
