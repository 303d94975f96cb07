// A window whose Help > About (F1) opens the standard About box, with the
// revision this program was built from as its version.
#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Defined by the stamp that wcstamp writes before every build (with CMake or
// make, the copy of svninfo.cpp that the build keeps).
extern const wxChar* SvnRevision;

namespace {

const char programName[] = "about-box";

// A build from a tree without a revision (an export, no client) stamps an
// empty one.
wxString versionText()
{
	const wxString revision(SvnRevision);
	return revision.empty() ? wxString("unknown revision") : "revision " + revision;
}

class MainFrame : public wxFrame {
public:
	MainFrame() : wxFrame(nullptr, wxID_ANY, programName)
	{
		wxMenu* file = new wxMenu;
		file->Append(wxID_EXIT, "&Quit\tCtrl+Q");
		wxMenu* help = new wxMenu;
		help->Append(wxID_ABOUT, "&About\tF1");
		wxMenuBar* menus = new wxMenuBar;
		menus->Append(file, "&File");
		menus->Append(help, "&Help");
		SetMenuBar(menus);

		wxPanel* panel = new wxPanel(this);
		wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
		sizer->Add(new wxStaticText(panel, wxID_ANY, "Help > About (F1) shows the revision\n"
		                                             "this program was built from."),
		           wxSizerFlags().Border(wxALL, 20));
		panel->SetSizer(sizer);
		sizer->SetSizeHints(this);

		Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
		Bind(wxEVT_MENU, [this](wxCommandEvent&) { showAbout(); }, wxID_ABOUT);
	}

private:
	void showAbout()
	{
		wxAboutDialogInfo info;
		info.SetName(programName);
		info.SetVersion(versionText());
		info.SetDescription("Shows the Subversion revision it was built from.");
		info.SetIcon(wxArtProvider::GetIcon(wxART_INFORMATION, wxART_OTHER, wxSize(64, 64)));
		wxAboutBox(info, this);
	}
};

class AboutBoxApp : public wxApp {
public:
	bool OnInit() override
	{
		if (!wxApp::OnInit())
			return false;
		(new MainFrame)->Show();
		return true;
	}
};

}  // namespace

wxIMPLEMENT_APP(AboutBoxApp);
