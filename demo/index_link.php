<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<title>Orvanta Händler</title>
</head>
<body>
<h1>Orvanta Händler</h1>
<p>Vielen Dank, dass Sie das Orvanta USB-Stick Internetupdate Tool verwenden.</p>
<p>Stecken Sie den USB-Stick jetzt in Ihren Receiver und wählen Sie im Menü den Punkt
„USB - Data Transfer“.</p>
<p>Ihr Orvanta Fachhändler berät Sie gerne zu Receivern, Antennen und Zubehör.</p>
</body>
</html>
