#pragma once
// The DM client's automation names: the one place to adapt to an installed DM client. Where the
// DM client object model names a member (LogIn, ErrNumber, ErrDescription, StartSession), the
// table uses that name; the other names are ours, for members the object model describes in
// words. docs/windows.md lists them.
#include "win32.h"

namespace plexudo::windows::dm_names {

// The class identifiers of the four objects the plug-in creates.
inline constexpr GUID kApplication = {0x1CF0DE77, 0x8CAE, 0x11D1, {0x82, 0xA2, 0x00, 0x60, 0x08, 0x3F, 0x9B, 0x01}};
inline constexpr GUID kSession = {0x5C8B2042, 0x55C0, 0x11D1, {0xBE, 0x36, 0x00, 0xA0, 0x24, 0x79, 0xBD, 0x73}};
inline constexpr GUID kQuickRetrieve = {0x1CF0DE85, 0x8CAE, 0x11D1, {0x82, 0xA2, 0x00, 0x60, 0x08, 0x3F, 0x9B, 0x01}};
inline constexpr GUID kSqlQuery = {0x69F83C29, 0x7DA5, 0x4F66, {0xB9, 0x4A, 0xF7, 0x52, 0xBB, 0x07, 0xE7, 0x63}};

// Application.
inline constexpr wchar_t kLogIn[] = L"LogIn";
inline constexpr wchar_t kErrNumber[] = L"ErrNumber";
inline constexpr wchar_t kErrDescription[] = L"ErrDescription";
inline constexpr wchar_t kLibraries[] = L"Libraries";
inline constexpr wchar_t kCurrentLibrary[] = L"CurrentLibrary";
inline constexpr wchar_t kPrimaryLibrary[] = L"PrimaryLibrary";
// Session.
inline constexpr wchar_t kStartSession[] = L"StartSession";
// Collections (libraries, forms, columns, trustees, a Quick Retrieve selection).
inline constexpr wchar_t kCount[] = L"Count";
inline constexpr wchar_t kItem[] = L"Item";
// Library.
inline constexpr wchar_t kName[] = L"Name";
inline constexpr wchar_t kForms[] = L"Forms";
inline constexpr wchar_t kCreateProfile[] = L"CreateProfile";
inline constexpr wchar_t kCreateProfileByApplication[] = L"CreateProfileByApplication";
inline constexpr wchar_t kGetDocumentProfile[] = L"GetDocumentProfile";
inline constexpr wchar_t kGetProject[] = L"GetProject";
// Form description.
inline constexpr wchar_t kFormType[] = L"FormType";
// Profile.
inline constexpr wchar_t kDocumentName[] = L"DocumentName";
inline constexpr wchar_t kProfileName[] = L"ProfileName";
inline constexpr wchar_t kDocumentNumber[] = L"DocumentNumber";
inline constexpr wchar_t kColumns[] = L"Columns";
inline constexpr wchar_t kTrustees[] = L"Trustees";
inline constexpr wchar_t kParents[] = L"Parents";
inline constexpr wchar_t kAddParent[] = L"Add";
inline constexpr wchar_t kSelectForEditing[] = L"SelectForEditing";
inline constexpr wchar_t kSave[] = L"Save";
inline constexpr wchar_t kShowProfileForm[] = L"ShowProfileForm";
inline constexpr wchar_t kShowAccessForm[] = L"ShowAccessForm";
inline constexpr wchar_t kCurrentVersion[] = L"CurrentVersion";
inline constexpr wchar_t kCreateVersionFromFile[] = L"CreateVersionFromFile";
inline constexpr wchar_t kChooseVersion[] = L"ChooseVersion";
inline constexpr wchar_t kReleaseDocument[] = L"ReleaseDocument";
// Column collection and column.
inline constexpr wchar_t kApplyFormDefaults[] = L"ApplyFormDefaults";
inline constexpr wchar_t kType[] = L"Type";
inline constexpr wchar_t kValue[] = L"Value";
inline constexpr wchar_t kSetValue[] = L"SetValue";
inline constexpr wchar_t kReadOnly[] = L"ReadOnly";
inline constexpr wchar_t kShowLookup[] = L"ShowLookup";
// Look-up row and SQL results.
inline constexpr wchar_t kColumnValue[] = L"ColumnValue";
// Trustee list.
inline constexpr wchar_t kBeginEdit[] = L"BeginEdit";
inline constexpr wchar_t kAddPersonTrustee[] = L"AddPerson";
inline constexpr wchar_t kAddGroupTrustee[] = L"AddGroup";
inline constexpr wchar_t kEndEdit[] = L"EndEdit";
// Version.
inline constexpr wchar_t kLock[] = L"Lock";
inline constexpr wchar_t kUnlock[] = L"Unlock";
inline constexpr wchar_t kFilePath[] = L"FilePath";
inline constexpr wchar_t kNotifyUploadComplete[] = L"NotifyUploadComplete";
inline constexpr wchar_t kFetchFile[] = L"FetchFile";
// Quick Retrieve.
inline constexpr wchar_t kShow[] = L"Show";
inline constexpr wchar_t kSelection[] = L"Selection";
// SQL.
inline constexpr wchar_t kSetLibrary[] = L"SetLibrary";
inline constexpr wchar_t kSetSecurityToken[] = L"SetSecurityToken";
inline constexpr wchar_t kExecute[] = L"Execute";
inline constexpr wchar_t kRowCount[] = L"RowCount";
inline constexpr wchar_t kReleaseResults[] = L"ReleaseResults";

}  // namespace plexudo::windows::dm_names
