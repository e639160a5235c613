<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Desktop</name>
    <message>
        <source>Chronaut2</source>
        <translation>Chronaut2</translation>
    </message>
    <message>
        <source>Date-Time Calculator</source>
        <translation>Datums- und Zeitrechner</translation>
    </message>
    <message>
        <source>Turn a date and a time of day into a Star Date and a Real Big Number, and split the number back into days, hours, minutes and seconds</source>
        <translation>Macht aus einem Datum und einer Uhrzeit eine Sternzeit und eine Große Zahl und zerlegt die Zahl wieder in Tage, Stunden, Minuten und Sekunden</translation>
    </message>
    <message>
        <source>date;time;calculator;star date;RBN;compare dates;</source>
        <translation>Datum;Zeit;Uhrzeit;Rechner;Sternzeit;Große Zahl;Datumsvergleich;</translation>
    </message>
    <message>
        <source>Chronaut3</source>
        <translation>Chronaut3</translation>
    </message>
    <message>
        <source>Date Difference Calculator</source>
        <translation>Rechner für Zeitabstände</translation>
    </message>
    <message>
        <source>Compare two dates and times of day and split their difference into days, hours, minutes and seconds</source>
        <translation>Vergleicht zwei Daten mit Uhrzeit und zerlegt ihren Abstand in Tage, Stunden, Minuten und Sekunden</translation>
    </message>
    <message>
        <source>date;time;calculator;difference;compare dates;</source>
        <translation>Datum;Zeit;Uhrzeit;Rechner;Abstand;Datumsvergleich;</translation>
    </message>
    <message>
        <source>Rostera</source>
        <translation>Rostera</translation>
    </message>
    <message>
        <source>People Roster</source>
        <translation>Personenliste</translation>
    </message>
    <message>
        <source>Keep a roster of people; the people file and the settings file live in the user&apos;s data folder</source>
        <translation>Führt eine Liste von Personen; die Personendatei und die Einstellungsdatei liegen im Datenordner des Benutzers</translation>
    </message>
    <message>
        <source>people;roster;contacts;names;</source>
        <translation>Personen;Liste;Kontakte;Namen;</translation>
    </message>
</context>
<context>
    <name>Message</name>
    <message>
        <source>File Creation Error</source>
        <translation>Fehler beim Anlegen der Datei</translation>
    </message>
    <message>
        <source>Error: (%ErrorText) creating %File.</source>
        <translation>Fehler: (%ErrorText) beim Anlegen von %File.</translation>
    </message>
    <message>
        <source>Access Denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>Could not get write access to %File so trying read-only.</source>
        <translation>Kein Schreibzugriff auf die Datei %File; sie wird schreibgeschützt geöffnet.</translation>
    </message>
    <message>
        <source>Invalid Key</source>
        <translation>Ungültiger Schlüssel</translation>
    </message>
    <message>
        <source>%File key file is invalid. Key must be rebuilt.</source>
        <translation>Die Schlüsseldatei von %File ist ungültig. Der Schlüssel muss neu aufgebaut werden.</translation>
    </message>
    <message>
        <source>Key was not built</source>
        <translation>Schlüssel wurde nicht aufgebaut</translation>
    </message>
    <message>
        <source>Error: (%ErrorText) repairing key for %File.</source>
        <translation>Fehler: (%ErrorText) beim Reparieren des Schlüssels von %File.</translation>
    </message>
    <message>
        <source>File Access Error</source>
        <translation>Fehler beim Dateizugriff</translation>
    </message>
    <message>
        <source>File %File could not be opened.  Error: %ErrorText.</source>
        <translation>Die Datei %File konnte nicht geöffnet werden.  Fehler: %ErrorText.</translation>
    </message>
    <message>
        <source>Auto Increment Error</source>
        <translation>Fehler bei der automatischen Nummerierung</translation>
    </message>
    <message>
        <source>Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: %ErrorText.|Try Again?</source>
        <translation>Die automatische Nummerierung dieses Datensatzes ist fehlgeschlagen.|Datei: %File|Schlüssel: %Key|Fehler: %ErrorText.|Erneut versuchen?</translation>
    </message>
    <message>
        <source>Transaction cancelled</source>
        <translation>Transaktion abgebrochen</translation>
    </message>
    <message>
        <source>Error: (%ErrorText) attempting to frame the transaction on %File.</source>
        <translation>Fehler: (%ErrorText) beim Versuch, die Transaktion für %File zu beginnen.</translation>
    </message>
    <message>
        <source>Record Insert Error</source>
        <translation>Fehler beim Einfügen des Datensatzes</translation>
    </message>
    <message>
        <source>An error was experienced during the creation of a record.|File: %File|Error: %ErrorText.</source>
        <translation>Beim Anlegen eines Datensatzes ist ein Fehler aufgetreten.|Datei: %File|Fehler: %ErrorText.</translation>
    </message>
    <message>
        <source>Record Was Not Updated</source>
        <translation>Datensatz wurde nicht geändert</translation>
    </message>
    <message>
        <source>This record was changed by another station. Those changes will now be displayed. Use the Ditto Button or Ctrl+H to recall your changes.</source>
        <translation>Dieser Datensatz wurde von einer anderen Arbeitsstation geändert. Diese Änderungen werden jetzt angezeigt. Mit der Ditto-Schaltfläche oder Strg+H holen Sie Ihre Änderungen zurück.</translation>
    </message>
    <message>
        <source>Record was not updated</source>
        <translation>Datensatz wurde nicht geändert</translation>
    </message>
    <message>
        <source>An error (%ErrorText) was experienced when making changes to the %File file.</source>
        <translation>Beim Ändern der Datei %File ist ein Fehler (%ErrorText) aufgetreten.</translation>
    </message>
    <message>
        <source>Record Update Error</source>
        <translation>Fehler beim Ändern des Datensatzes</translation>
    </message>
    <message>
        <source>An error was experienced changing this record. Do you want to try to save again?</source>
        <translation>Beim Ändern dieses Datensatzes ist ein Fehler aufgetreten. Möchten Sie erneut speichern?</translation>
    </message>
    <message>
        <source>Confirm Delete</source>
        <translation>Löschen bestätigen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the highlighted record?</source>
        <translation>Möchten Sie den markierten Datensatz wirklich löschen?</translation>
    </message>
    <message>
        <source>Changes will be lost!</source>
        <translation>Änderungen gehen verloren!</translation>
    </message>
    <message>
        <source>Are you sure you want to cancel?</source>
        <translation>Möchten Sie wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Record Retrieval Error</source>
        <translation>Fehler beim Lesen des Datensatzes</translation>
    </message>
    <message>
        <source>This record was changed or deleted by another station.|Error: (%ErrorText) attempting to access a record from the %File file.</source>
        <translation>Dieser Datensatz wurde von einer anderen Arbeitsstation geändert oder gelöscht.|Fehler: (%ErrorText) beim Zugriff auf einen Datensatz der Datei %File.</translation>
    </message>
    <message>
        <source>Record Delete Error</source>
        <translation>Fehler beim Löschen des Datensatzes</translation>
    </message>
    <message>
        <source>An error was experienced deleting a record from %File.|Error: %ErrorText.</source>
        <translation>Beim Löschen eines Datensatzes aus %File ist ein Fehler aufgetreten.|Fehler: %ErrorText.</translation>
    </message>
    <message>
        <source>Record Was Deleted</source>
        <translation>Datensatz wurde gelöscht</translation>
    </message>
    <message>
        <source>This record was deleted by another station. Your changes were not saved.|Do you want to add them as a new record? No discards them; Cancel goes back to the form.</source>
        <translation>Dieser Datensatz wurde von einer anderen Arbeitsstation gelöscht. Ihre Änderungen wurden nicht gespeichert.|Möchten Sie sie als neuen Datensatz hinzufügen? „Nein“ verwirft sie, „Abbrechen“ kehrt zum Formular zurück.</translation>
    </message>
    <message>
        <source>Record Was Not Added</source>
        <translation>Datensatz wurde nicht hinzugefügt</translation>
    </message>
    <message>
        <source>The number kept for this record in %File was deleted or used by another station. Your entries were not saved.|Do you want to add them under a new number? No discards them; Cancel goes back to the form.</source>
        <translation>Die für diesen Datensatz in %File vorgehaltene Nummer wurde von einer anderen Station gelöscht oder belegt. Ihre Eingaben wurden nicht gespeichert.|Möchten Sie sie unter einer neuen Nummer hinzufügen? Nein verwirft sie; Abbrechen kehrt zum Formular zurück.</translation>
    </message>
    <message>
        <source>record changed by another station</source>
        <translation>Datensatz von einer anderen Station geändert</translation>
    </message>
    <message>
        <source>no file</source>
        <translation>keine Datei</translation>
    </message>
    <message>
        <source>the file is not initialised</source>
        <translation>die Datei ist nicht eingerichtet</translation>
    </message>
    <message>
        <source>no identifier left above the highest one</source>
        <translation>keine Nummer mehr über der höchsten frei</translation>
    </message>
    <message>
        <source>file not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>is a directory</source>
        <translation>ist ein Ordner</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>die Datei ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the file was removed</source>
        <translation>die Datei wurde entfernt</translation>
    </message>
    <message>
        <source>another copy is making the file</source>
        <translation>ein anderes Exemplar legt die Datei gerade an</translation>
    </message>
    <message>
        <source>file not open</source>
        <translation>Datei nicht geöffnet</translation>
    </message>
    <message>
        <source>the file was replaced by another file</source>
        <translation>die Datei wurde durch eine andere ersetzt</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>the file is open read-only</source>
        <translation>die Datei ist nur zum Lesen geöffnet</translation>
    </message>
    <message>
        <source>record not found</source>
        <translation>Datensatz nicht gefunden</translation>
    </message>
    <message>
        <source>a transaction is already open</source>
        <translation>eine Transaktion ist bereits offen</translation>
    </message>
    <message>
        <source>no transaction</source>
        <translation>keine Transaktion</translation>
    </message>
    <message>
        <source>the server takes no writes</source>
        <translation>der Server nimmt keine Schreibzugriffe an</translation>
    </message>
    <message>
        <source>the connection was lost</source>
        <translation>die Verbindung ging verloren</translation>
    </message>
    <message>
        <source>the transaction was rolled back</source>
        <translation>die Transaktion wurde zurückgenommen</translation>
    </message>
    <message>
        <source>record deleted by another station</source>
        <translation>Datensatz von einer anderen Station gelöscht</translation>
    </message>
    <message>
        <source>the file is a link to a file outside its folder</source>
        <translation>die Datei ist eine Verknüpfung auf eine Datei außerhalb ihres Ordners</translation>
    </message>
    <message>
        <source>the file is a link that leads to no file</source>
        <translation>die Datei ist eine Verknüpfung, die auf keine Datei führt</translation>
    </message>
    <message>
        <source>the file is not a regular file</source>
        <translation>die Datei ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>the file is damaged after a journal beside it was applied at its open</source>
        <translation>die Datei ist beschädigt, nachdem beim Öffnen ein Journal neben ihr angewendet wurde</translation>
    </message>
    <message>
        <source>Could not get write access to %File so trying read-only.|Error: %ErrorText.</source>
        <translation>Kein Schreibzugriff auf die Datei %File; sie wird schreibgeschützt geöffnet.|Fehler: %ErrorText.</translation>
    </message>
    <message>
        <source>the highest identifier %1 is not a number</source>
        <translation>die höchste Nummer %1 ist keine Zahl</translation>
    </message>
    <message>
        <source>no collation for &quot;%1&quot;</source>
        <translation>keine Sortierfolge für „%1“</translation>
    </message>
    <message>
        <source>collation &quot;%1&quot;: %2</source>
        <translation>Sortierfolge „%1“: %2</translation>
    </message>
    <message>
        <source>invalid record layout</source>
        <translation>ungültiger Satzaufbau</translation>
    </message>
    <message>
        <source>the file cannot be found: %1</source>
        <translation>die Datei ist nicht zu finden: %1</translation>
    </message>
    <message>
        <source>no column %1 in the %2 table</source>
        <translation>keine Spalte %1 in der Tabelle %2</translation>
    </message>
    <message>
        <source>identifier %1 is outside the 32-bit range of a record</source>
        <translation>die Nummer %1 liegt außerhalb des 32-Bit-Bereichs eines Datensatzes</translation>
    </message>
    <message>
        <source>identifier %1 is held by more than one row</source>
        <translation>die Nummer %1 steht in mehr als einer Zeile</translation>
    </message>
    <message>
        <source>a text column of the %1 table does not keep text</source>
        <translation>eine Textspalte der Tabelle %1 bewahrt keinen Text</translation>
    </message>
    <message>
        <source>the %1 column is not the %2 table&apos;s integer primary key</source>
        <translation>die Spalte %1 ist nicht der ganzzahlige Primärschlüssel der Tabelle %2</translation>
    </message>
    <message>
        <source>malformed position</source>
        <translation>fehlerhafte Position</translation>
    </message>
    <message>
        <source>no such key</source>
        <translation>kein solcher Schlüssel</translation>
    </message>
    <message>
        <source>no %1 table in the file</source>
        <translation>keine Tabelle %1 in der Datei</translation>
    </message>
    <message>
        <source>not a number</source>
        <translation>keine Zahl</translation>
    </message>
    <message>
        <source>the default database</source>
        <translation>die vorgegebene Datenbank</translation>
    </message>
    <message>
        <source>database %1</source>
        <translation>Datenbank %1</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 auf %2</translation>
    </message>
    <message>
        <source>no table %1 in the database</source>
        <translation>keine Tabelle %1 in der Datenbank</translation>
    </message>
    <message>
        <source>the role %1 may not read the table %2</source>
        <translation>die Rolle %1 darf die Tabelle %2 nicht lesen</translation>
    </message>
    <message>
        <source>the column %1 of the %2 table is of another type</source>
        <translation>die Spalte %1 der Tabelle %2 hat einen anderen Typ</translation>
    </message>
    <message>
        <source>no key column %1 of type bytea in the %2 table</source>
        <translation>keine Schlüsselspalte %1 vom Typ bytea in der Tabelle %2</translation>
    </message>
    <message>
        <source>the index %1 is not the key&apos;s</source>
        <translation>der Index %1 ist nicht der des Schlüssels</translation>
    </message>
    <message>
        <source>the role %1 may not write the table %2</source>
        <translation>die Rolle %1 darf die Tabelle %2 nicht schreiben</translation>
    </message>
    <message>
        <source>no unique index on %1 of the %2 table</source>
        <translation>kein eindeutiger Index auf %1 der Tabelle %2</translation>
    </message>
    <message>
        <source>unknown collation</source>
        <translation>unbekannte Sortierfolge</translation>
    </message>
    <message>
        <source>unknown option</source>
        <translation>unbekannte Option</translation>
    </message>
    <message>
        <source>%1 has no entry %2</source>
        <translation>%1 hat keinen Einsprungpunkt %2</translation>
    </message>
    <message>
        <source>the database server&apos;s driver cannot be loaded: %1</source>
        <translation>der Treiber für den Datenbankserver lässt sich nicht laden: %1</translation>
    </message>
    <message>
        <source>the file did not answer within its bound; nothing of the work was kept</source>
        <translation>die Datei hat nicht innerhalb ihrer Frist geantwortet; von der Arbeit wurde nichts behalten</translation>
    </message>
    <message>
        <source>an identifier is stored as %1, not as a whole number</source>
        <translation>eine Nummer ist als %1 gespeichert, nicht als ganze Zahl</translation>
    </message>
    <message>
        <source>the server refused a value (%1)</source>
        <translation>der Server hat einen Wert abgelehnt (%1)</translation>
    </message>
    <message>
        <source>%1 beside the file is a link</source>
        <translation>%1 neben der Datei ist eine Verknüpfung</translation>
    </message>
    <message>
        <source>%1 beside the file is not a regular file</source>
        <translation>%1 neben der Datei ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>a rollback journal lies beside the file, which keeps none of its own (%1); it was not applied. Remove it to open the file</source>
        <translation>neben der Datei liegt ein Rollback-Journal, obwohl sie keines führt (%1); es wurde nicht angewendet. Entfernen Sie es, um die Datei zu öffnen</translation>
    </message>
    <message>
        <source>the file %1 belongs to the user %2 and may not be written by this user; it can be removed once no copy has the file open</source>
        <translation>die Datei %1 gehört dem Benutzer %2 und darf von diesem Benutzer nicht geschrieben werden; sie kann entfernt werden, sobald keine Kopie die Datei geöffnet hat</translation>
    </message>
    <message>
        <source>its names are in the order of an earlier version; one open with write rights puts them in order</source>
        <translation>ihre Namen stehen in der Reihenfolge einer früheren Version; ein Öffnen mit Schreibrechten bringt sie in Ordnung</translation>
    </message>
    <message>
        <source>Putting the names of %1 in order for this version of the program. This is done once.</source>
        <translation>Die Namen in %1 werden für diese Version des Programms neu geordnet. Das geschieht nur einmal.</translation>
    </message>
    <message>
        <source>stopped; the file is as it was</source>
        <translation>abgebrochen; die Datei ist unverändert</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>Print Setup</source>
        <translation>Druckereinrichtung</translation>
    </message>
    <message>
        <source>Printing is not available: %1</source>
        <translation>Drucken ist nicht verfügbar: %1</translation>
    </message>
    <message>
        <source>No help is installed.</source>
        <translation>Es ist keine Hilfe installiert.</translation>
    </message>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Zeigt die Hilfe zu den Befehlszeilenoptionen an.</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>Zeigt die Versionsinformationen an.</translation>
    </message>
    <message>
        <source>Keeps the people file and the settings file in &lt;folder&gt;.</source>
        <translation>Legt die Personendatei und die Einstellungsdatei in &lt;folder&gt; ab.</translation>
    </message>
    <message>
        <source>Keeps them in the user&apos;s data folder ($XDG_DATA_HOME/%1), made if missing.</source>
        <translation>Legt sie im Datenordner des Benutzers ab ($XDG_DATA_HOME/%1), der bei Bedarf angelegt wird.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>--folder and --data-folder name two folders; give one.</source>
        <translation>--folder und --data-folder nennen zwei Ordner; geben Sie nur einen an.</translation>
    </message>
    <message>
        <source>--folder names no folder.</source>
        <translation>Bei --folder fehlt der Ordner.</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation>Weitere Informationen mit „%1 --help“.</translation>
    </message>
    <message>
        <source>day</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>year</source>
        <translation>Jahr</translation>
    </message>
    <message>
        <source>Expected: a date such as %1 (%2, %3 and %4)</source>
        <translation>Erwartet: ein Datum wie %1 (%2, %3 und %4)</translation>
    </message>
    <message>
        <source>Expected: a date (%1, %2 and %3)</source>
        <translation>Erwartet: ein Datum (%1, %2 und %3)</translation>
    </message>
    <message>
        <source>Expected: a time such as %1 or %2; seconds and hundredths may follow, as in 14:30:05.25</source>
        <translation>Erwartet: eine Uhrzeit wie %1 oder %2; Sekunden und Hundertstel dürfen folgen, wie in 14:30:05.25</translation>
    </message>
    <message>
        <source>Chronaut2: the date-time calculator, each calculator window on a thread of its own.</source>
        <translation>Chronaut2: der Datums- und Zeitrechner, jedes Rechnerfenster in einem eigenen Thread.</translation>
    </message>
    <message>
        <source>Chronaut3: the Compare Dates calculator.</source>
        <translation>Chronaut3: der Rechner für den Datumsvergleich.</translation>
    </message>
    <message>
        <source>Rostera: a roster of people, shared by every running copy.</source>
        <translation>Rostera: eine Personenliste, die sich alle laufenden Kopien teilen.</translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos; does not exist</source>
        <translation>der Ordner „%1“ existiert nicht</translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos;: %2</source>
        <translation>der Ordner „%1“: %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder</source>
        <translation>„%1“ ist kein Ordner</translation>
    </message>
    <message>
        <source>%1 cannot be created: %2</source>
        <translation>%1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos; cannot be written</source>
        <translation>in den Ordner „%1“ kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>no home folder to keep the data folder in</source>
        <translation>kein Benutzerordner, in dem der Datenordner liegen könnte</translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos; cannot be made: %2</source>
        <translation>der Ordner „%1“ kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Read-only here: %1</source>
        <translation>Hier nur lesbar: %1</translation>
    </message>
    <message>
        <source>Room left: %1 of %2 bytes</source>
        <translation>Noch Platz: %1 von %2 Bytes</translation>
    </message>
    <message>
        <source>The manual is not installed: %1 is missing.</source>
        <translation>Das Handbuch ist nicht installiert: %1 fehlt.</translation>
    </message>
    <message>
        <source>No web browser could be started to show the manual, %1.</source>
        <translation>Es konnte kein Webbrowser gestartet werden, um das Handbuch %1 anzuzeigen.</translation>
    </message>
    <message>
        <source>%1 has no %2 %3</source>
        <translation>%1 hat keinen %2. %3</translation>
    </message>
    <message>
        <source>%1 is day 0, which stands for no date: leave the field empty for none</source>
        <translation>%1 ist der Tag 0, der für kein Datum steht: für keines das Feld leer lassen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop now? The file stays as it was and the program ends; its next start does this again.</source>
        <translation>Jetzt abbrechen? Die Datei bleibt unverändert und das Programm wird beendet; beim nächsten Start geschieht dies erneut.</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>Wird abgebrochen...</translation>
    </message>
    <message>
        <source>%1 cannot start: %2</source>
        <translation>%1 kann nicht starten: %2</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Chronaut2</source>
        <translation>Chronaut2</translation>
    </message>
    <message>
        <source>Day Component:</source>
        <translation>Tage:</translation>
    </message>
    <message>
        <source>Hour Component:</source>
        <translation>Stunden:</translation>
    </message>
    <message>
        <source>Minute Component:</source>
        <translation>Minuten:</translation>
    </message>
    <message>
        <source>Seconds Component:</source>
        <translation>Sekunden:</translation>
    </message>
    <message>
        <source>Test Date:</source>
        <translation>Testdatum:</translation>
    </message>
    <message>
        <source>Test Time:</source>
        <translation>Testzeit:</translation>
    </message>
    <message>
        <source>  Make RBN    </source>
        <translation>  RBN bilden    </translation>
    </message>
    <message>
        <source>Real Big Number from Star:</source>
        <translation>RBN aus Sterndatum:</translation>
    </message>
    <message>
        <source>Star Date:</source>
        <translation>Sterndatum:</translation>
    </message>
    <message>
        <source>Real Big Number:</source>
        <translation>RBN (große Zahl):</translation>
    </message>
    <message>
        <source>  Time Split from RBN  </source>
        <translation>  Zeitaufteilung der RBN  </translation>
    </message>
    <message>
        <source>Beginning Date:</source>
        <translation>Anfangsdatum:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>End Date:</source>
        <translation>Enddatum:</translation>
    </message>
    <message>
        <source>  Beginning Date Computations  </source>
        <translation>  Berechnungen zum Anfangsdatum  </translation>
    </message>
    <message>
        <source>Real Big Number from Begin:</source>
        <translation>RBN vom Anfang:</translation>
    </message>
    <message>
        <source>Beginning Star Date:</source>
        <translation>Sterndatum am Anfang:</translation>
    </message>
    <message>
        <source>  Time Split  </source>
        <translation>  Zeitaufteilung  </translation>
    </message>
    <message>
        <source>  Ending Date Computations  </source>
        <translation>  Berechnungen zum Enddatum  </translation>
    </message>
    <message>
        <source>Ending Star Date:</source>
        <translation>Sterndatum am Ende:</translation>
    </message>
    <message>
        <source>Really Big Number from End:</source>
        <translation>RBN vom Ende:</translation>
    </message>
    <message>
        <source>Difference:</source>
        <translation>Differenz:</translation>
    </message>
    <message>
        <source>Chronaut 2</source>
        <translation>Chronaut 2</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>P&amp;rint Setup...</source>
        <translation>Drucker&amp;einrichtung...</translation>
    </message>
    <message>
        <source>Setup Printer</source>
        <translation>Drucker einrichten</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit this application</source>
        <translation>Diese Anwendung beenden</translation>
    </message>
    <message>
        <source>&amp;Tests</source>
        <translation>&amp;Tests</translation>
    </message>
    <message>
        <source>Make / Parse RBN (Longs)</source>
        <translation>RBN bilden / zerlegen (Longs)</translation>
    </message>
    <message>
        <source>Make / Parse RBN</source>
        <translation>RBN bilden / zerlegen</translation>
    </message>
    <message>
        <source>Compare Dates</source>
        <translation>Datumsvergleich</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>Remove item to Windows Clipboard</source>
        <translation>Auswahl in die Zwischenablage verschieben</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy item to Windows Clipboard</source>
        <translation>Auswahl in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Paste contents of Windows Clipboard</source>
        <translation>Inhalt der Zwischenablage einfügen</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>T&amp;ile</source>
        <translation>&amp;Nebeneinander</translation>
    </message>
    <message>
        <source>Make all open windows visible</source>
        <translation>Alle offenen Fenster nebeneinander anordnen</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>Ü&amp;berlappend</translation>
    </message>
    <message>
        <source>Stack all open windows</source>
        <translation>Alle offenen Fenster überlappend anordnen</translation>
    </message>
    <message>
        <source>&amp;Arrange Icons</source>
        <translation>&amp;Symbole anordnen</translation>
    </message>
    <message>
        <source>Align all window icons</source>
        <translation>Alle Fenstersymbole ausrichten</translation>
    </message>
    <message>
        <source>Create and Arrange windows</source>
        <translation>Fenster öffnen und anordnen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>View the contents of the help file</source>
        <translation>Inhalt der Hilfedatei anzeigen</translation>
    </message>
    <message>
        <source>&amp;Search for Help On...</source>
        <translation>Hilfe zu einem &amp;Thema...</translation>
    </message>
    <message>
        <source>Search for help on a subject</source>
        <translation>Hilfe zu einem Thema suchen</translation>
    </message>
    <message>
        <source>&amp;How to Use Help</source>
        <translation>Hilfe &amp;verwenden</translation>
    </message>
    <message>
        <source>How to use Windows Help</source>
        <translation>Anleitung zur Verwendung der Hilfe</translation>
    </message>
    <message>
        <source>Windows Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Date-time calculator</source>
        <translation>Datums- und Zeitrechner</translation>
    </message>
    <message>
        <source>Every instant as one number.</source>
        <translation>Jeder Augenblick eine Zahl.</translation>
    </message>
    <message>
        <source>Event:GainFocus</source>
        <translation>Ereignis: Fokus erhalten</translation>
    </message>
    <message>
        <source>View Record</source>
        <translation>Datensatz anzeigen</translation>
    </message>
    <message>
        <source>Record Will Be Added</source>
        <translation>Datensatz wird hinzugefügt</translation>
    </message>
    <message>
        <source>Record Will Be Changed</source>
        <translation>Datensatz wird geändert</translation>
    </message>
    <message>
        <source>See Help Window</source>
        <translation>Hilfefenster anzeigen</translation>
    </message>
    <message>
        <source>Browse the people file</source>
        <translation>Personendatei durchblättern</translation>
    </message>
    <message>
        <source>Browsing the people file</source>
        <translation>Blättern in der Personendatei</translation>
    </message>
    <message>
        <source>Id</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Gender</source>
        <translation>Geschl.</translation>
    </message>
    <message>
        <source>&amp;Select</source>
        <translation>Aus&amp;wählen</translation>
    </message>
    <message>
        <source>Select the Record</source>
        <translation>Datensatz auswählen</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>&amp;Insert</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Insert a Record</source>
        <translation>Datensatz einfügen</translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation>Ä&amp;ndern</translation>
    </message>
    <message>
        <source>Change the Record</source>
        <translation>Datensatz ändern</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Delete the Record</source>
        <translation>Datensatz löschen</translation>
    </message>
    <message>
        <source>&amp;1) KeyId</source>
        <translation>&amp;1) Nach Nr.</translation>
    </message>
    <message>
        <source>&amp;2) KeyLastName</source>
        <translation>&amp;2) Nach Nachname</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Form people</source>
        <translation>Personenformular</translation>
    </message>
    <message>
        <source>&amp;1) General</source>
        <translation>&amp;1) Allgemein</translation>
    </message>
    <message>
        <source>&amp;Id:</source>
        <translation>N&amp;r.:</translation>
    </message>
    <message>
        <source>&amp;First Name:</source>
        <translation>&amp;Vorname:</translation>
    </message>
    <message>
        <source>&amp;Last Name:</source>
        <translation>&amp;Nachname:</translation>
    </message>
    <message>
        <source>&amp;Gender:</source>
        <translation>&amp;Geschlecht:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Accept data and close the window</source>
        <translation>Daten übernehmen und Fenster schließen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Cancel operation</source>
        <translation>Vorgang abbrechen</translation>
    </message>
    <message>
        <source>Beginning time</source>
        <translation>Anfangszeit</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Endzeit</translation>
    </message>
</context>
</TS>
