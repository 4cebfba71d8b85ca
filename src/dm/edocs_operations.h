/*
 * Holds one macro that emits nothing by itself: the includer passes the name of its own macro as
 * X, and the preprocessor applies that macro to each row in turn. One expansion can therefore
 * declare something per operation while another writes the matching call, with both working from
 * the same rows. The third column says what a caller hands over, and the fourth repeats those
 * names without types so that a forwarding body can pass them on. Rows are plain text until X is
 * expanded, so the types they name must be visible where the expansion stands. Where an expansion
 * lays out members, row order becomes member order.
 */
#pragma once
// The public operations of EDocs_Class, listed once. The module's exported table of operations
// (adapters/module_entry.h) and its forwarding to SharedEDocs are generated from this list, so an
// operation added to EDocs_Class is exported by adding its row here; a row that does not match
// the class's declaration fails to compile.
//
// PLEXUDO_EDOCS_OPERATION(result, name, (parameters), (arguments))
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/shared_objects.h"

// The parentheses around columns three and four keep their commas from splitting the row, so X
// gets exactly four arguments; a result type with a bare comma would need an alias. With an X that
// writes "result name parameters;", the ShowProfileFormLookup row becomes int16_t
// ShowProfileFormLookup(std::wstring& selected_text); and () serves an operation without
// parameters. Rows have no separator, so X supplies its own. Enum types carry plexudo:: so that a
// row also expands outside the namespace. Keep the arguments in parameter order: swapping two of
// the same type, such as application_id and author_id, still compiles. Every row but the last ends
// in a backslash.
#define PLEXUDO_EDOCS_OPERATIONS(X)                                                                                  \
  X(bool, Connect,                                                                                                  \
    (const std::wstring& library_name, const std::wstring& user_id, const std::wstring& user_password,              \
     std::wstring& error_message),                                                                                  \
    (library_name, user_id, user_password, error_message))                                                          \
  X(void, Disconnect, (), ())                                                                                       \
  X(bool, IsConnected, (), ())                                                                                      \
  X(void, ChangeCurrentLibrary, (const std::wstring& new_library), (new_library))                                   \
  X(std::wstring, LastLibrary, (), ())                                                                              \
  X(std::wstring, LastUserID, (), ())                                                                               \
  X(std::wstring, LastUserPassword, (), ())                                                                         \
  X(std::vector<std::wstring>, GetLibraryNames, (), ())                                                             \
  X(std::vector<std::wstring>, GetProfileFormNames, (const std::wstring& filter), (filter))                         \
  X(bool, RequiresRecordInFile, (const std::wstring& security_token, const std::wstring& library_name),             \
    (security_token, library_name))                                                                                 \
  X(int16_t, SaveDocumentUsingProfileForm,                                                                          \
    (plexudo::EDocs_Build_Enum edocs_build, const std::wstring& document_path, int16_t hide_form,                   \
     const std::wstring& parent_id, const std::wstring& docname, const std::wstring& profile_form,                  \
     const std::wstring& application_id, const std::wstring& author_id, const std::wstring& type_id,                \
     const std::wstring& typist_id, const std::wstring& storage, std::vector<std::wstring>& udf_names,              \
     std::vector<std::wstring>& udf_values, std::wstring& profiled_record_id),                                      \
    (edocs_build, document_path, hide_form, parent_id, docname, profile_form, application_id, author_id, type_id,   \
     typist_id, storage, udf_names, udf_values, profiled_record_id))                                                \
  X(int16_t, SaveVersionUsingProfileForm,                                                                           \
    (plexudo::EDocs_Build_Enum edocs_build, const std::wstring& document_path, int16_t hide_form,                   \
     const std::wstring& record_id, const std::wstring& docname, const std::wstring& profile_form,                  \
     const std::wstring& application_id, const std::wstring& author_id, const std::wstring& typist_id),             \
    (edocs_build, document_path, hide_form, record_id, docname, profile_form, application_id, author_id, typist_id)) \
  X(bool, UploadDocument,                                                                                           \
    (plexudo::EDocs_Build_Enum edocs_build, const std::wstring& document_path, const std::wstring& docname,         \
     const std::wstring& profile_form, const std::wstring& parent_folder, const std::wstring& application_id,       \
     const std::wstring& author_id, std::vector<std::wstring>& document_trustees, const std::wstring& type_id,      \
     const std::wstring& typist_id, const std::wstring& storage, std::vector<std::wstring>& udf_names,              \
     std::vector<std::wstring>& udf_values, std::vector<std::wstring>& udf_types, std::wstring& profiled_record_id), \
    (edocs_build, document_path, docname, profile_form, parent_folder, application_id, author_id,                   \
     document_trustees, type_id, typist_id, storage, udf_names, udf_values, udf_types, profiled_record_id))         \
  X(bool, AddVersion,                                                                                               \
    (plexudo::EDocs_Build_Enum edocs_build, const std::wstring& document_path, const std::wstring& parent_document, \
     const std::wstring& application_id, const std::wstring& author_id, const std::wstring& type_id,                \
     const std::wstring& typeist_id, const std::wstring& version_comments, std::wstring& profiled_record_id),       \
    (edocs_build, document_path, parent_document, application_id, author_id, type_id, typeist_id,                   \
     version_comments, profiled_record_id))                                                                         \
  X(bool, GetProfileFormColumns,                                                                                    \
    (const std::wstring& profile_form, const std::wstring& application_id, std::vector<std::wstring>& column_name,  \
     std::vector<plexudo::Field_Types_Enum>& column_type, std::vector<int16_t>& column_max_length,                  \
     std::vector<bool>& column_readonly),                                                                           \
    (profile_form, application_id, column_name, column_type, column_max_length, column_readonly))                   \
  X(int16_t, ShowSelectLocationForm,                                                                                \
    (std::wstring& location_name, std::wstring& location_id, std::wstring& library_name, std::wstring& profile_form), \
    (location_name, location_id, library_name, profile_form))                                                       \
  X(int16_t, ShowProfileFormLookup, (std::wstring& selected_text), (selected_text))                                 \
  X(int16_t, ShowProfileFormColumnsLookup,                                                                          \
    (const std::wstring& profile_form, const std::wstring& application_id, std::wstring& selected_text),            \
    (profile_form, application_id, selected_text))                                                                  \
  X(int16_t, ShowProfileFormColumnValueLookup,                                                                      \
    (const std::wstring& profile_form_name, const std::wstring& column_name, std::wstring& selected_item),          \
    (profile_form_name, column_name, selected_item))                                                                \
  X(int16_t, ShowFolderLookup, (bool show_documents, std::wstring& location_name, std::wstring& location_id),       \
    (show_documents, location_name, location_id))                                                                   \
  X(int16_t, ShowTrusteesLookup, (const std::wstring& profile_form_name, std::wstring& document_security),          \
    (profile_form_name, document_security))                                                                         \
  X(int16_t, OpenFile,                                                                                              \
    (const std::wstring& import_folder, std::wstring& file_name, std::wstring& record_id,                           \
     std::wstring& document_name),                                                                                  \
    (import_folder, file_name, record_id, document_name))
