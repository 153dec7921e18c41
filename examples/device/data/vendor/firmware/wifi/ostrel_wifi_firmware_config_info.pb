e:
wlan/board.bin(d3e6e9632d4ec7c7ff53a5d82d5ddd022e8550ca9
wlan/wifi.ini(d603d8b14ad528e5480432f4975f62fe1c9c63f25
	regdb.bin(6adaceb79e0662439fea95d4381b047d44e5f38d