' A script host: it registers nothing itself (the run registers Plexudo.dll first), creates the
' published classes by ProgID, hands Connection_Class a log and settings made in script, and
' calls Connect, IsConnected and Disconnect on EDocs_Class. Every line it echoes is compared with
' client.expected.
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
Set edocs = Nothing

' The end of the connection object releases the shared objects; a handler made afterwards finds
' no parameter helper, and its creation fails with that error.
Set connection = Nothing
On Error Resume Next
Set other = CreateObject("Plexudo.Output_Class")
WScript.Echo "after the connection object: error " & Err.Number & " " & Err.Description
On Error GoTo 0
