/*
 * Asks the system for the facts that a record holds: file states, file systems, the svn on PATH
 * and the environment. readClientFacts gathers what belongs to the client, and readFacts copies
 * that into a stamp's facts beside the states of its directory and database files. A reading that
 * fails is not reported as an error but clears told, which stays false from then on.
 */
#include "facts.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "client_environment.h"

// POSIX declares it for no header.
extern char** environ;

namespace {

long long nanoseconds(const struct timespec& time)
{
	// The seconds are widened before multiplying, so that the product does not overflow a narrower
	// time_t.
	return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

}  // namespace

bool fileStateOf(const nativeString& path, FileState& state)
{
	struct stat st;
	// Set to absent before asking, so a missing path returns true with this state. ENOTDIR counts
	// as missing too, since a parent is then no directory; other errors, such as a denied search,
	// return false.
	state = FileState{false, 0, 0, 0, 0, 0};
	if (lstat(path.c_str(), &st) != 0)
		return errno == ENOENT || errno == ENOTDIR;
#if defined(__APPLE__)
	const long long modified = nanoseconds(st.st_mtimespec), changed = nanoseconds(st.st_ctimespec);
#else
	const long long modified = nanoseconds(st.st_mtim), changed = nanoseconds(st.st_ctim);
#endif
	// The change time is kept beside the modification time because it also moves when permissions
	// change or the modification time is set back.
	state = FileState{true, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
	                  static_cast<unsigned long long>(st.st_size), modified, changed};
	return true;
}

std::string fileSystemOf(const nativeString& path)
{
#if defined(__linux__)
	struct statfs fs;
	if (statfs(path.c_str(), &fs) != 0)
		return std::string();
	// The kernel's magic numbers (linux/magic.h) of the file systems a
	// working copy is met on; ext2, ext3 and ext4 share theirs.
	const struct {
		unsigned long magic;
		const char* name;
	} names[] = {
		{0xef53, "ext2/ext3/ext4"}, {0x58465342, "xfs"},      {0x9123683e, "btrfs"},   {0x01021994, "tmpfs"},
		{0xf2f52010, "f2fs"},       {0x794c7630, "overlay"},  {0x2fc12fc1, "zfs"},     {0x6969, "nfs"},
		{0x517b, "smb"},            {0xff534d42, "cifs"},     {0xfe534d42, "smb2"},    {0x65735546, "fuse"},
		{0x4d44, "msdos"},          {0x2011bab0, "exfat"},    {0x5346544e, "ntfs"},    {0x7366746e, "ntfs3"},
		{0x01021997, "9p"},         {0xf15f, "ecryptfs"},     {0x73717368, "squashfs"}, {0x858458f6, "ramfs"},
		{0x9fa0, "proc"},           {0x62656572, "sysfs"},    {0x00c36400, "ceph"},    {0x47504653, "gpfs"},
		{0x0bd00bd0, "lustre"},     {0x73757245, "coda"},     {0x5346414f, "afs"},     {0x6b414653, "kafs"},
	};
	// Where f_type is signed, a magic with its top bit set, such as 0x9123683e, may be
	// sign-extended to 64 bits; the mask lets it match the table.
	const unsigned long magic = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
	for (const auto& known : names)
		if (known.magic == magic)
			return known.name;
	// An unlisted type is given as its number, so that two unknown types still differ. At most 11
	// of the 32 bytes are used.
	char unknown[32];
	snprintf(unknown, sizeof unknown, "0x%lx", magic);
	return unknown;
#elif defined(__APPLE__)
	struct statfs fs;
	return statfs(path.c_str(), &fs) == 0 ? std::string(fs.f_fstypename) : std::string();
#else
	(void)path;
	return std::string();
#endif
}

nativeString programOnPath(const nativeString& name)
{
	// As the shell searches: each entry in turn, an empty one the current
	// directory, the first regular file this user may run.
	const char* value = getenv("PATH");
	// An unset PATH gives a null pointer, which cannot become a string, and is searched as an
	// empty one.
	for (const nativeString& entry : searchPathEntries(value != NULL ? value : "")) {
		const nativeString candidate = joined(entry.empty() ? "." : entry, name);
		if (isProgram(candidate))
			return candidate;
	}
	return nativeString();
}

nativeString realFile(const nativeString& path)
{
	// Given NULL, realpath allocates the result, so it is copied and then freed here.
	char* resolved = realpath(path.c_str(), NULL);
	if (resolved == NULL)
		return nativeString();
	const nativeString real = resolved;
	free(resolved);
	return real;
}

// The effective user's number in decimal, not a login name.
std::string thisUser() { return std::to_string(geteuid()); }

Variables environmentVariables()
{
	Variables variables;
	for (char** at = environ; at != NULL && *at != NULL; ++at) {
		const std::string entry = *at;
		// Split at the first sign only, so "A=b=c" gives A the value "b=c"; an entry without one
		// is skipped.
		const size_t equals = entry.find('=');
		if (equals != std::string::npos)
			variables.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
	}
	return variables;
}

ClientFacts readClientFacts()
{
	// Having no svn on PATH is a fact like any other: told stays true and the paths stay empty.
	ClientFacts facts{true, programOnPath(NATIVE("svn")), "", FileState{false, 0, 0, 0, 0, 0}, {}};
	if (!facts.client.empty()) {
		facts.clientReal = realFile(facts.client);
		// The state is taken of the resolved path, as fileStateOf would describe a link and not
		// the program behind it.
		facts.told = !facts.clientReal.empty() && fileStateOf(facts.clientReal, facts.clientState);
	}
	facts.environment = keptVariables(environmentVariables());
	return facts;
}

StampFacts readFacts(const Settings& settings, const nativeString& directory, const WorkingCopyTest& test,
                     const ClientFacts& client)
{
	StampFacts facts;
	facts.settings = recordSetting(settings);
	facts.directory = directory;
	// An absent directory still counts as told. This sets the flag that the lines below only
	// narrow.
	facts.told = fileStateOf(directory, facts.directoryState);
	facts.decided = test.decided;
	// The call stands before the flag, so every database file's state is read even after one has
	// failed.
	for (size_t at = 0; at < sizeof databaseFiles / sizeof *databaseFiles; ++at)
		facts.told = fileStateOf(joined(test.decided, databaseFiles[at]), facts.database[at]) && facts.told;
	facts.client = client.client;
	facts.clientReal = client.clientReal;
	facts.clientState = client.clientState;
	facts.told = client.told && facts.told;
	facts.environment = client.environment;
	return facts;
}
