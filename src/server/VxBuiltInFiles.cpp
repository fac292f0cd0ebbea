#include "VxBuiltInFiles.h"

namespace {

// The texts are written with LF here and sent with CR line ends.
QString withCR(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QLatin1Char('\r'));
}

// Layout, portlet boxes, rows, plain links and images look alike in both styles.
const char commonRules[] = R"(/* Layout */
.hLine {
	clear: both;
	border-top: 1px dotted grey;
	margin-top: 15px;
	margin-bottom: 10px;
}
.footer {
	clear: both;
	margin-top: 30px;
	background-color: #FFFFFF;
	border-top: 1px solid grey;
	padding-top: 10px;
	padding-bottom: 5px;
}
fieldset {
	background-color: #EAEAEA;
	margin: 10px 10px 10px 0;
	padding: 5px;
	border: 1px solid grey;
}
label {
	margin: 10px 5px 5px 0;
}

/* Portlet boxes */
.singlePortlet {
	position: absolute;
	top: 5px;
	right: 5px;
	bottom: 5px;
	left: 5px;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-size: 0.8em;
	border: 1px solid grey;
	border-radius: 5px;
}
.pBody {
	background-color: #FFFFFF;
	color: #333333;
	padding: 0.5em 2% 0.5em 2%;
	white-space: nowrap;
	overflow: hidden;
	text-overflow: ellipsis;
}
.pTime {
	position: absolute;
	right: 5px;
	bottom: 5px;
}

/* Rows and columns */
.list {
}
.row, .row[colored] {
	width: 100%;
	max-width: 700px;
	white-space: nowrap;
	overflow: hidden;
	text-overflow: ellipsis;
}
.row[colored] {
	background-color: #EBF3FC;
}
.col {
	float: left;
	display: block;
	padding: 0 0.5em 0 0.5em;
	margin: 0 1em 0 1em;
	white-space: nowrap;
	overflow: hidden;
	text-overflow: ellipsis;
}

/* Links without the link icon */
a.noIcon:link, a.noIcon:visited {
	color: #000000;
	text-decoration: none;
	background: none;
	padding-left: 0;
}
a.noIcon:visited {
	color: #222222;
}

/* Images */
img {
	margin: 10px;
	border: 0;
}
.imgNoBorder, .imgNoBorderCentered {
	display: inline;
	border: 0;
	margin: 0;
	padding: 0;
}
.imgNoBorderCentered {
	vertical-align: bottom;
}

)";

// Neither style prints the menus.
const char printRules[] = R"(
@media print {
	.navigation, .navigation a, .navTabs,
	.navCenterDown, .navCenterUp, .navLeftDown, .navLeftUp, .navRightDown, .navRightUp,
	.userLabel a, .userLabelLeft, .userLabelRight, .userLabelInner,
	.subMenuButtons, .subMenuUp, .subMenuDown, .subMenuUp a, .subMenuDown a {
		display: none;
	}
}
)";

// "Sea": a blue look with tabs and buttons drawn from images.
const char seaHeader[] = R"(/* Corvello: style "Sea" */

)";

const char seaOwnRules[] = R"(/* General */
.pHead {
	color: #000000;
	background-color: #507EE5;
	padding: 0.5em 2% 1.8em 2%;
	white-space: nowrap;
	overflow: hidden;
	text-overflow: ellipsis;
	border-radius: 5px;
}
.mainMenuArea {
	width: 100%;
}
.OuterContentArea, .contentArea {
	margin-left: -25px;
	padding-left: 25px;
	padding-right: 5px;
	background-color: #FFFFFF;
	clear: both;
}
.OuterContentArea {
	padding-top: 20px;
}
.contentArea {
	padding-top: 0px;
}
body.tech {
	background-color: #FFFFFF;
	background-image: url([[emb]]background.gif);
	background-repeat: repeat-x;
	margin-left: 20px;
	margin-top: 0;
	margin-right: 0;
	padding-left: 5px;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-weight: 400;
}
.nolines td {
	border-bottom: none;
}
td {
	font-weight: 400;
	border-bottom: 1px solid #aaaaaa;
}
td.heading {
	font-weight: bold;
	text-transform: capitalize;
	padding-bottom: 10px;
}
.textarea {
	border: 1px dotted grey;
	max-width: 600px;
	margin: 10px;
	padding: 5px;
	border-radius: 5px;
}

/* Paragraph styles */
.normal {
	color: #333333;
	display: block;
}
.headline, .headlineFirst {
	color: #333333;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-weight: bold;
	display: block;
	margin-bottom: 0.8em;
}
.headline {
	font-size: 1.2em;
	margin-top: 1.5em;
}
.headlineFirst {
	font-size: 1.4em;
}

/* Links: a dot before the site's own, an arrow before others */
a:link, a:visited, a.extern:link, a.extern:visited {
	color: #000000;
	text-decoration: none;
	background-image: url([[emb]]circle.png);
	background-position: left center;
	background-repeat: no-repeat;
	padding-left: 17px;
}
a:visited, a.extern:visited {
	color: #222222;
}
a.extern:link, a.extern:visited {
	background-image: url([[emb]]external.png);
	padding-left: 19px;
}

/* Sidebar */
.sidebar {
	float: right;
	width: 200px;
	font-size: 12px;
	margin: 10px;
	border: thin solid grey;
	padding: 1px;
	border-radius: 5px;
}
.sidebarHead {
	color: #FFFFFF;
	background-color: #507EE5;
	padding: 0.5em 2% 1em 2%;
	white-space: nowrap;
	overflow: hidden;
	text-overflow: ellipsis;
	border-radius: 5px;
}
.sidebarHead a {
	color: #FFFFFF;
}

@media screen {
	/* Navigation bar: "Down" is the selected tab */
	.navigation {
		padding-top: 8px;
		padding-bottom: 8px;
		clear: both;
	}
	.navigation * a {
		color: #000000;
		text-align: center;
		text-decoration: none;
		background: none;
		display: inline;
		padding-top: 8px;
		padding-left: 0;
	}
	.navTabs {
		font-size: 13px;
		font-weight: 400;
		height: 25px;
		width: 800px;
	}
	.navCenterDown, .navCenterUp, .navLeftDown, .navLeftUp, .navRightDown, .navRightUp {
		height: 24px;
		float: left;
		display: inline;
	}
	.navCenterDown, .navCenterUp {
		text-align: center;
		background-repeat: repeat-x;
	}
	.navLeftDown, .navLeftUp, .navRightDown, .navRightUp {
		width: 10px;
		background-repeat: no-repeat;
	}
	.navCenterDown { background-image: url([[emb]]tabdowncenter.gif); }
	.navCenterUp { background-image: url([[emb]]tabupcenter.gif); }
	.navLeftDown { background-image: url([[emb]]tabdownleft.gif); }
	.navLeftUp { background-image: url([[emb]]tabupleft.gif); }
	.navRightDown { background-image: url([[emb]]tabdownright.gif); }
	.navRightUp { background-image: url([[emb]]tabupright.gif); }

	/* User label */
	.userLabel a {
		color: #000000;
		text-decoration: none;
		background: none;
		padding: 0;
	}
	.userLabelLeft, .userLabelRight {
		height: 15px;
		width: 7px;
		float: right;
		background-repeat: no-repeat;
	}
	.userLabelLeft { background-image: url([[emb]]userlabelleft.gif); }
	.userLabelRight { background-image: url([[emb]]userlabelright.gif); }
	.userLabelInner {
		height: 15px;
		min-width: 60px;
		float: right;
		text-align: center;
		font-size: 9px;
		line-height: 15px;
		padding-right: 3px;
		background-image: url([[emb]]userlabelbackground.gif);
		background-repeat: repeat-x;
	}

	/* Sub-menu buttons */
	.subMenuButtons {
		height: 15px;
		width: 100%;
		font-size: 11px;
		font-weight: 400;
		margin-top: -21px;
		margin-bottom: 20px;
	}
	.subMenuUp, .subMenuDown {
		height: 15px;
		text-align: center;
		white-space: nowrap;
		padding-left: 0.6em;
		padding-right: 0.6em;
		border-right: 1px solid #aaaaaa;
		float: left;
		background-image: url([[emb]]columnheaderup.gif);
		background-repeat: repeat-x;
	}
}

/* Square button */
div.aquaSquareButton {
	text-align: center;
	font-size: 11px;
	color: #000000;
	letter-spacing: -0.01em;
	white-space: nowrap;
	cursor: pointer;
}
div.aquaSquareLeft, div.aquaSquareRight, div.aquaSquareMiddle {
	height: 24px;
	float: left;
}
div.aquaSquareLeft, div.aquaSquareRight {
	width: 9px;
	background-repeat: no-repeat;
}
div.aquaSquareLeft { background-image: url([[emb]]aquasquareleft.gif); }
div.aquaSquareRight { background-image: url([[emb]]aquasquareright.gif); }
div.aquaSquareMiddle {
	min-width: 50px;
	padding: 3px 3px 0 3px;
	background-image: url([[emb]]aquasquaremiddle.gif);
	background-repeat: repeat-x;
}

legend {
	font-weight: bold;
	color: #FFFFFF;
	background-color: #438EDB;
	width: 300px;
	margin: 5px;
	padding: 5px;
	font-size: 1em;
	border: 1px solid grey;
}
)";

// "Purist": the same classes in grey and black, without any image.
const char puristHeader[] = R"(/* Corvello: style "Purist" */

)";

const char puristOwnRules[] = R"(/* General */
.pHead {
	color: #000000;
	background-color: #CCCCCC;
	padding: 0.5em 2% 1.8em 2%;
	white-space: nowrap;
	overflow: hidden;
	text-overflow: ellipsis;
	border-radius: 5px;
}
.OuterContentArea, .contentArea {
	margin-left: -25px;
	padding-left: 25px;
	padding-right: 5px;
	clear: both;
}
.OuterContentArea {
	background-color: #FFFFFF;
}
.contentArea {
	padding-top: 0px;
}
body.tech {
	background: #FFFFFF;
	margin-left: 20px;
	margin-top: 0;
	margin-right: 0;
	padding-left: 5px;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-weight: 400;
}
.borderTable {
	border: thin solid #999999;
}
td {
	color: #111111;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-size: 13px;
	border-bottom: 1px solid #aaaaaa;
}
.nolines td {
	font-size: 13px;
	border: none;
}
td.heading {
	font-weight: bold;
	text-transform: capitalize;
	padding-bottom: 10px;
}
.textarea {
	border: 1px dotted grey;
	max-width: 600px;
	margin: 10px;
	padding: 5px;
}

/* Positions */
.toLeft, .toTop, .toRight, .toBottom {
	position: relative;
}
.toLeft {
	left: 0;
	float: left;
}
.toTop {
	top: 1px;
}
.toRight {
	right: 1pt;
	float: right;
}
.toBottom {
	top: -1px;
}

/* Paragraph styles */
.normal {
	color: #333333;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	display: block;
}
.headline, .headlineFirst {
	color: #333333;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-size: 1.4em;
	font-weight: bold;
	text-align: left;
	display: block;
	margin-bottom: 0.8em;
}
.headline {
	margin-top: 1.5em;
}

/* Sidebar */
.sidebar {
	float: right;
	width: 200px;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-size: 0.8em;
	margin: 10px;
	border: thin solid grey;
	padding: 1px;
}
.sidebarHead {
	color: #FFFFFF;
	background-color: grey;
	padding: 0.5em 2% 1em 2%;
	white-space: nowrap;
	overflow: hidden;
	text-overflow: ellipsis;
}
.sidebarHead a {
	color: #FFFFFF;
}

@media print {
	.mainMenuArea {
		display: none;
	}
	.OuterContentArea {
		margin-left: -25px;
		padding-left: 25px;
		font-size: 13px;
	}
	a:link, a:visited {
		color: #000000;
		text-decoration: none;
	}
	a:before {
		content: "->";
	}
}

@media screen {
	.mainMenuArea {
		background-color: grey;
		height: 50px;
		margin-left: -25px;
		padding-left: 25px;
	}
	.OuterContentArea {
		padding-top: 20px;
		font-size: 13px;
		border-top: 1px solid #aaaaaa;
	}
	a:link {
		color: #000000;
		text-decoration: underline;
	}
	a:visited {
		color: #222222;
		text-decoration: underline;
	}

	/* Navigation bar: "Down" is the selected tab */
	.navigation {
		height: 24px;
		width: 100%;
		padding-top: 8px;
	}
	.navigation a {
		color: #FFFFFF;
		text-align: center;
		text-decoration: none;
	}
	.navTabs {
		font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
		font-size: 13px;
		width: 800px;
		float: left;
	}
	.navCenterDown, .navCenterUp {
		background-color: grey;
		border-left: 1px solid #aaaaaa;
		border-right: 1px solid #aaaaaa;
		border-top: 1px solid #aaaaaa;
		height: 24px;
		padding-left: 1em;
		padding-right: 1em;
		float: left;
		text-align: center;
	}
	.navCenterDown {
		background-color: #000000;
	}
	.navLeftDown, .navLeftUp, .navRightDown, .navRightUp {
		background-color: grey;
		height: 24px;
		width: 3px;
		float: left;
	}

	/* User label */
	.userLabel {
		background-color: grey;
		height: 16px;
		font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
		font-size: 7px;
	}
	.userLabel a {
		color: #FFFFFF;
		text-decoration: none;
	}
	.userLabelLeft, .userLabelRight {
		width: 2px;
		height: 15px;
		float: right;
		background-color: #FFFFFF;
	}
	.userLabelInner {
		height: 15px;
		min-width: 60px;
		float: right;
		text-align: center;
		font-size: 9px;
		line-height: 15px;
		padding-right: 3px;
		border-left: 1px solid #aaaaaa;
		border-right: 1px solid #aaaaaa;
		border-bottom: 1px solid #aaaaaa;
	}

	/* Sub-menu buttons */
	.subMenuButtons {
		font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
		font-size: 11px;
		float: left;
		margin-top: -20px;
		margin-bottom: 20px;
		margin-left: 5px;
	}
	.subMenuButtons a {
		color: #FFFFFF;
	}
	.subMenuUp, .subMenuDown {
		background-color: grey;
		padding: 3px 0.6em 3px 0.6em;
		float: left;
	}
	.subMenuDown {
		background-color: #000000;
	}
}

/* Square button */
div.aquaSquareButton {
	text-align: center;
	font-family: 'Lucida Grande', Geneva, Verdana, Arial, sans-serif;
	font-size: 13px;
	color: #FFFFFF;
	white-space: nowrap;
	cursor: pointer;
}
div.aquaSquareLeft, div.aquaSquareRight, div.aquaSquareMiddle {
	height: 24px;
	float: left;
	background-color: grey;
	border-top: 1px solid darkgrey;
	border-bottom: 1px solid darkgrey;
}
div.aquaSquareLeft, div.aquaSquareRight {
	width: 2px;
}
div.aquaSquareMiddle {
	min-width: 50px;
	padding: 3px 3px 0 3px;
	border: 1px solid darkgrey;
}

legend {
	font-weight: bold;
	color: #FFFFFF;
	background-color: grey;
	width: 300px;
	margin: 5px;
	padding: 5px;
	font-size: 90%;
	border: 1px solid grey;
}
)";

const char cookieScript[] = R"(// Reading and writing the browser's cookies.

function setCookie(name, value, days, path, domain, secure) {
	var expires = null;
	if (typeof days == "number") {
		var date = new Date();
		date.setTime(date.getTime() + days * 24 * 60 * 60 * 1000);
		expires = date.toGMTString();
	}
	document.cookie = name + "=" + encodeURIComponent(value) +
		(expires ? "; expires=" + expires : "") +
		(path ? "; path=" + path : "") +
		(domain ? "; domain=" + domain : "") +
		(secure ? "; secure" : "");
}

function getCookie(name) {
	var prefix = name + "=";
	var pieces = document.cookie.split(";");
	for (var i = 0; i < pieces.length; i++) {
		var piece = pieces[i].replace(/^\s+/, "");
		if (piece.indexOf(prefix) == 0)
			return decodeURIComponent(piece.substring(prefix.length));
	}
	return null;
}

function deleteCookie(name, path, domain) {
	if (getCookie(name)) {
		document.cookie = name + "=" +
			(path ? "; path=" + path : "") +
			(domain ? "; domain=" + domain : "") +
			"; expires=Thu, 01-Jan-70 00:00:01 GMT";
	}
}
)";

const char fontSizerScript[] = R"(// The font size of the page body; elements sized in relative units follow it.
// Needs the cookie script (setCookie, getCookie, deleteCookie).

var fontSizer = {
	sizeUnit: "px",
	defaultSize: 14,
	maxSize: 24,
	minSize: 10,

	usable: function (size) {
		return !isNaN(size) && size >= this.minSize && size <= this.maxSize;
	},

	init: function () {
		if (!document.body || !document.getElementById)
			return;
		// A size given as the page's query wins; every other page keeps the
		// size the reader chose last.
		var size = NaN;
		if (window.location.search.length > 1)
			size = parseInt(window.location.search.substring(1), 10);
		if (!this.usable(size))
			size = parseInt(getCookie("fontSize"), 10);
		if (!this.usable(size))
			size = this.defaultSize;
		var sizer = document.getElementById("sizer");
		if (sizer)
			sizer.style.display = "block";
		document.body.style.fontSize = size + this.sizeUnit;
	},

	adjust: function (inc) {
		var current = parseInt(document.body.style.fontSize, 10);
		if (isNaN(current))
			current = this.defaultSize;
		var size = current + inc;
		if (inc > 0)
			size = Math.min(size, this.maxSize);
		else
			size = Math.max(size, this.minSize);
		setCookie("fontSize", size, 180, "/");
		document.body.style.fontSize = size + this.sizeUnit;
	},

	reset: function () {
		document.body.style.fontSize = this.defaultSize + this.sizeUnit;
		deleteCookie("fontSize", "/");
	}
};
)";

} // namespace

QString VxBuiltInFiles::StyleSheet(const QString &styleCookie)
{
    if (styleCookie.isEmpty() || styleCookie == QLatin1String("1"))
        return withCR(seaHeader) + withCR(commonRules) + withCR(seaOwnRules) + withCR(printRules);
    if (styleCookie == QLatin1String("2"))
        return withCR(puristHeader) + withCR(commonRules) + withCR(puristOwnRules) + withCR(printRules);
    return QString();
}

QString VxBuiltInFiles::Script(const QString &name)
{
    if (name == QLatin1String("cookies"))
        return withCR(cookieScript);
    if (name == QLatin1String("fontSizer"))
        return withCR(fontSizerScript);
    return QString();
}
