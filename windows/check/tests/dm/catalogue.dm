# A DM that logs the user in (no ErrNumber answered reads as 0) and offers the libraries MAIN and
# ARCHIVE. MAIN, current and primary, has the profile form DEF_PROF and the search form SEARCH,
# which is never listed; DEF_PROF has three columns, one of each type.
object Application.Libraries Libraries
long Libraries.Count 2
call Libraries.Item(1) Library1
call Libraries.Item(2) Library2
text Library1.Name MAIN
text Library2.Name ARCHIVE
object Application.CurrentLibrary Main
object Application.PrimaryLibrary Main
text Main.Name MAIN
object Main.Forms Forms
long Forms.Count 2
call Forms.Item(1) Form1
call Forms.Item(2) Form2
text Form1.Name DEF_PROF
long Form1.FormType 1
text Form2.Name SEARCH
long Form2.FormType 2
object Main.CreateProfile Profile
text Profile.DocumentName
object Profile.Columns Columns
long Columns.Count 3
call Columns.Item(1) Column1
call Columns.Item(2) Column2
call Columns.Item(3) Column3
object Columns.Item Column
text Column1.Name DOCNAME
long Column1.Type 0
text Column2.Name CREATION_DATE
long Column2.Type 1
long Column2.ReadOnly -1
text Column3.Name PAGE_COUNT
long Column3.Type 4
# The library's settings: RequireRecordInFile is "Y".
long SqlQuery.Execute 0
long SqlQuery.RowCount 1
text SqlQuery.ColumnValue Y
# A new document: saved as number 4711, its first version stored under C:\plexudo-check-storage.
long Profile.Save -1
object Profile.CurrentVersion Version
text Version.FilePath C:\plexudo-check-storage\4711_v1.pdf
long Profile.DocumentNumber 4711
