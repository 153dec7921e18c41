d:
wlan/board.bin(63e1d8af76a34de48d0aed0a9bad4ed20d55ace09
wlan/wifi.ini(9d8f24356cc69ff643f1bb2a23567517f697e97b