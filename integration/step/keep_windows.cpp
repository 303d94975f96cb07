#include "keep.h"

// The file systems that Windows reports (NTFS and ReFS, and NTFS for
// whatever holds Wine's drives) are not among those whose change times the
// record trusts, so a record would never be made: the step asks the client
// on every build, and reads nothing a record would hold.
namespace {
const char windowsKeepsNothing[] = "a Windows step keeps no stamp: its file systems' change times are not trusted";
}

Keep checkRecord(const Settings& settings, const nativeString&, const WorkingCopyTest& test, const nativeString&,
                 const std::vector<TemplateText>& templates)
{
	const std::string why = unkeptBecause(settings, test, anyUsesTree(templates));
	return Keep{false, true, why.empty() ? windowsKeepsNothing : why, StampFacts{}};
}

std::string recordAnswer(const Keep& keep, const Settings&, const nativeString&, const WorkingCopyTest&,
                         const nativeString&, const Answer&, const std::string&, bool, const std::string&,
                         const std::vector<TemplateRecord>&)
{
	return keep.why;
}
