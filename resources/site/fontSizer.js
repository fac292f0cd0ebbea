// The font size of the page body; elements sized in relative units follow it.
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
