// Reading and writing the browser's cookies.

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
