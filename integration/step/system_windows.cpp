#include "system.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

HANDLE handleOf(long long handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// The system's text for error, without the line end it comes with.
std::string errorText(DWORD error = GetLastError())
{
	char* text = NULL;
	FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
	               error, 0, reinterpret_cast<char*>(&text), 0, NULL);
	std::string said = text ? text : "error " + std::to_string(error);
	LocalFree(text);
	said.erase(said.find_last_not_of(" .\r\n") + 1);
	return said;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the root of path ends: after "C:\" or "\\server\share".
size_t rootLength(const nativeString& path)
{
	if (path.size() >= 2 && path[1] == L':')
		return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
	if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
		size_t at = path.find_first_of(L"\\/", 2);
		if (at != nativeString::npos)
			at = path.find_first_of(L"\\/", at + 1);
		return at == nativeString::npos ? path.size() : at;
	}
	return 0;
}

// arguments quoted for a Windows command line, as the C run-time splits it.
std::wstring commandLine(const std::vector<std::wstring>& arguments)
{
	std::wstring line;
	for (const std::wstring& argument : arguments) {
		if (!line.empty())
			line += L' ';
		line += L'"';
		for (size_t at = 0;; ++at) {
			size_t backslashes = 0;
			while (at < argument.size() && argument[at] == L'\\')
				++at, ++backslashes;
			if (at == argument.size()) {
				line.append(backslashes * 2, L'\\');
				break;
			}
			if (argument[at] == L'"')
				line.append(backslashes * 2 + 1, L'\\');
			else
				line.append(backslashes, L'\\');
			line += argument[at];
		}
		line += L'"';
	}
	return line;
}

}  // namespace

bool realDirectory(const nativeString& path, nativeString& real, std::string& why)
{
	const HANDLE directory = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
	                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
	                                     FILE_FLAG_BACKUP_SEMANTICS, NULL);
	if (directory == INVALID_HANDLE_VALUE) {
		why = errorText();
		return false;
	}
	BY_HANDLE_FILE_INFORMATION information;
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
	if (length == 0 || length >= buffer.size())
		length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
	if (length == 0 || length >= buffer.size()) {
		why = errorText();
		return false;
	}
	real.assign(buffer.data(), length);
	if (real.compare(0, 8, L"\\\\?\\UNC\\") == 0)
		real = L"\\\\" + real.substr(8);
	else if (real.compare(0, 4, L"\\\\?\\") == 0)
		real = real.substr(4);
	while (real.size() > rootLength(real) && isSeparator(real.back()))
		real.pop_back();
	return true;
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
	return !directory.empty() && isSeparator(directory.back()) ? directory + name : directory + L"\\" + name;
}

std::string printable(const nativeString& text)
{
	const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
	std::string converted(size > 0 ? size : 0, '\0');
	if (size > 0)
		WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &converted[0], size, NULL, NULL);
	return converted;
}

nativeString fromUtf8(const std::string& text)
{
	const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
	nativeString converted(size > 0 ? size : 0, L'\0');
	if (size > 0)
		MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &converted[0], size);
	return converted;
}

Entry entryOf(const nativeString& path)
{
	const DWORD attributes = GetFileAttributesW(path.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return Entry{false, false, false, false, 0};
	const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY, link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
	return Entry{true, directory, link, !directory && !link && !(attributes & FILE_ATTRIBUTE_DEVICE), 0};
}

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
	const HANDLE opened = CreateFileW(path.c_str(), access, share, NULL, disposition, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
	if (opened == INVALID_HANDLE_VALUE) {
		why = errorText();
		return false;
	}
	handle = static_cast<long long>(reinterpret_cast<intptr_t>(opened));
	return true;
}

long long timeOf(const LARGE_INTEGER& time) { return time.QuadPart; }

// A range far past any stamp's bytes: Windows locks keep others from the
// bytes they cover, and the tool must still write the stamp.
OVERLAPPED lockRange()
{
	OVERLAPPED range = {};
	range.Offset = 0;
	range.OffsetHigh = 0x7fffffff;
	return range;
}

}  // namespace

// The lock's file: no one may rename or remove it while the step holds it,
// so that the name the tool writes stays the file the step reads.
bool File::openOrCreate(const nativeString& path, std::string& why)
{
	return openFile(handle, path, GENERIC_READ, OPEN_ALWAYS, why, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

bool File::openExisting(const nativeString& path, std::string& why)
{
	return openFile(handle, path, GENERIC_READ, OPEN_EXISTING, why);
}

bool File::create(const nativeString& path, std::string& why)
{
	return openFile(handle, path, GENERIC_WRITE, CREATE_NEW, why);
}

bool File::state(FileState& state) const
{
	FILE_BASIC_INFO basic;
	FILE_STANDARD_INFO standard;
	if (!GetFileInformationByHandleEx(handleOf(handle), FileBasicInfo, &basic, sizeof basic) ||
	    !GetFileInformationByHandleEx(handleOf(handle), FileStandardInfo, &standard, sizeof standard))
		return false;
	state.regular = !(basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
	                                          FILE_ATTRIBUTE_DEVICE));
	state.size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
	state.modified = timeOf(basic.LastWriteTime), state.modifiedNano = 0;
	state.changed = timeOf(basic.ChangeTime), state.changedNano = 0;
	// A pipe or a device is no file on a disk, whatever its attributes say.
	if (GetFileType(handleOf(handle)) != FILE_TYPE_DISK)
		state.regular = false;
	return true;
}

bool File::readFromStart(size_t limit, std::string& content) const
{
	content.assign(limit, '\0');
	size_t got = 0;
	while (got < limit) {
		OVERLAPPED at = {};
		at.Offset = static_cast<DWORD>(got);
		DWORD n = 0;
		const DWORD wanted = static_cast<DWORD>(std::min<size_t>(limit - got, 1 << 20));
		if (!ReadFile(handleOf(handle), &content[got], wanted, &n, &at)) {
			if (GetLastError() == ERROR_HANDLE_EOF)
				break;
			return false;
		}
		if (n == 0)
			break;
		got += n;
	}
	content.resize(got);
	return true;
}

bool File::write(const std::string& content, size_t& written, std::string& why)
{
	written = 0;
	while (written < content.size()) {
		DWORD n = 0;
		const DWORD wanted = static_cast<DWORD>(std::min<size_t>(content.size() - written, 1 << 20));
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
	handle = -1;
	if (!CloseHandle(closing)) {
		why = errorText();
		return false;
	}
	return true;
}

bool File::isAt(const nativeString& path) const
{
	BY_HANDLE_FILE_INFORMATION open, named;
	File other;
	std::string why;
	return GetFileInformationByHandle(handleOf(handle), &open) && other.openExisting(path, why) &&
	       GetFileInformationByHandle(handleOf(other.handle), &named) &&
	       open.dwVolumeSerialNumber == named.dwVolumeSerialNumber && open.nFileIndexHigh == named.nFileIndexHigh &&
	       open.nFileIndexLow == named.nFileIndexLow;
}

bool File::tryLock()
{
	OVERLAPPED range = lockRange();
	return LockFileEx(handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != 0;
}

bool removeFile(const nativeString& path)
{
	return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool replaceFile(const nativeString& from, const nativeString& to, std::string& why)
{
	if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
		why = errorText();
		return false;
	}
	return true;
}

void pauseBriefly() { Sleep(50); }

ToolRun runTool(const nativeString& tool, const nativeString& directory)
{
	ToolRun ran = {false, "", false, 0, ""};
	SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
	HANDLE reading, writing;
	if (!CreatePipe(&reading, &writing, &inherited, 0)) {
		ran.why = errorText();
		return ran;
	}
	SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	startup.hStdOutput = writing;
	startup.hStdError = writing;
	PROCESS_INFORMATION process;
	std::wstring line = commandLine({tool, directory});
	// A bare name is looked for on PATH; a path is run as it is.
	const bool named = tool.find_first_of(L"\\/:") == nativeString::npos;
	const BOOL created = CreateProcessW(named ? NULL : tool.c_str(), &line[0], NULL, NULL, TRUE, 0, NULL, NULL,
	                                    &startup, &process);
	const DWORD error = GetLastError();
	CloseHandle(writing);
	if (!created) {
		CloseHandle(reading);
		ran.why = errorText(error);
		return ran;
	}
	ran.started = true;
	const size_t kept = 65536;
	char buffer[4096];
	for (DWORD n; ReadFile(reading, buffer, sizeof buffer, &n, NULL) && n > 0;)
		if (ran.said.size() < kept)
			ran.said.append(buffer, std::min(static_cast<size_t>(n), kept - ran.said.size()));
	CloseHandle(reading);
	WaitForSingleObject(process.hProcess, INFINITE);
	DWORD status = 0;
	GetExitCodeProcess(process.hProcess, &status);
	CloseHandle(process.hProcess);
	CloseHandle(process.hThread);
	ran.exited = true;
	ran.status = static_cast<int>(status);
	return ran;
}
