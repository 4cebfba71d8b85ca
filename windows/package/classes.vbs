' The installed component as a script host sees it: Connection_Class is created and initialised
' with a log and settings made in script, then, while it lives, each of the other published
' classes is created by its ProgID. Every line is compared with classes.expected.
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

Dim connection, script_log, script_settings, prog_id, other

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
Set connection = Nothing
WScript.Echo "released Plexudo.Connection_Class"
