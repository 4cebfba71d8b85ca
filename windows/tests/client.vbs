' A script host: it registers nothing itself (the run registers Plexudo.dll first), creates the
' published classes by ProgID, hands Connection_Class a log and settings made in script, calls
' Connect, IsConnected and Disconnect on EDocs_Class, and the array members that take text arrays
' with the script's own arrays. Every line it echoes is compared with client.expected.
Option Explicit

Class ScriptLog
  Public Sub WriteLog(text, level)
    WScript.Echo "log [" & level & "] " & text
  End Sub
  Public Sub WriteText(text)
    WScript.Echo "log [none] " & text
  End Sub
End Class

Class ScriptSettings
  Public Function ReadSystemValue(path, text)
    ReadSystemValue = text
  End Function
End Class

Dim connection, script_log, script_settings, other, prog_id, edocs, error_message, connected
Dim upload, field_types, column_names, column_types, column_lengths, column_read_only

Set connection = CreateObject("Plexudo.Connection_Class")
WScript.Echo "created Plexudo.Connection_Class"
Set script_log = New ScriptLog
Set script_settings = New ScriptSettings
WScript.Echo "IConnection_Initialise = " & connection.IConnection_Initialise(script_settings, script_log)

For Each prog_id In Array("Plexudo.Output_Class", "Plexudo.Upload_Class", "Plexudo.Import_Class", _
                          "Plexudo.QuorfBrowse_Class", "Plexudo.EDocs_Class")
  Set other = CreateObject(prog_id)
  WScript.Echo "created " & prog_id
  Set other = Nothing
Next

Set edocs = CreateObject("Plexudo.EDocs_Class")
error_message = "not yet set"
connected = edocs.Connect("MAIN", "alice", "secret", error_message)
WScript.Echo "Connect = " & connected
WScript.Echo "error_message = " & error_message
WScript.Echo "IsConnected = " & edocs.IsConnected()
edocs.Disconnect
WScript.Echo "Disconnect done, IsConnected = " & edocs.IsConnected()

' Arrays as a script has them: a variable never assigned, and an array of variants made by Array.
' The upload handler writes the seven type names into either; each comes back as the script's array.
Set upload = connection.IConnection_UploadHandler
WScript.Echo "IUpload_GetUploadFieldTypes = " & upload.IUpload_GetUploadFieldTypes(field_types)
WScript.Echo "upload types 0 to " & UBound(field_types) & ": " & field_types(0) & " ... " & field_types(6)
field_types = Array("before")
WScript.Echo "IUpload_GetUploadFieldTypes = " & upload.IUpload_GetUploadFieldTypes(field_types)
WScript.Echo "upload types 0 to " & UBound(field_types) & ": " & field_types(0) & " ... " & field_types(6)
' Without a DM client the columns cannot be read: the arrays are taken (no type mismatch), the
' failure is logged, and the arrays the member did not size are left as the script had them.
column_names = Array("kept")
WScript.Echo "GetProfileFormColumns = " & _
  edocs.GetProfileFormColumns("DEF_PROF", "", column_names, column_types, column_lengths, column_read_only)
WScript.Echo "column_names 0 to " & UBound(column_names) & ": " & column_names(0) & _
  ", column_types is " & TypeName(column_types)
Set edocs = Nothing
Set upload = Nothing

' The end of the connection object releases the shared objects; a handler made afterwards finds
' no parameter helper, and its creation fails with that error.
Set connection = Nothing
On Error Resume Next
Set other = CreateObject("Plexudo.Output_Class")
WScript.Echo "after the connection object: error " & Err.Number & " " & Err.Description
On Error GoTo 0
