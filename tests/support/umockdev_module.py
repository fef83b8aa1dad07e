"""A fake FTDI module for umockdev: the USB device with the module's product
string and serial number, its interface, the usb-serial port and the ttyUSB0
tty that ftdi_sio would have made (its "N:" line gives it a device node)."""

USB = "/devices/pci0000:00/0000:00:14.0/usb1"

# The module: USB device, its interface, the usb-serial port and the tty that
# ftdi_sio made. The tty's "N:" line gives it a device node (a pty underneath).
MODULE = f"""P: {USB}/1-1
N: bus/usb/001/002
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DRIVER=usb
E: BUSNUM=001
E: DEVNUM=002
A: idVendor=0403
A: idProduct=6001
A: manufacturer=FTDI
A: product=Heat/Cool Module
A: serial=S9040401

P: {USB}/1-1/1-1:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=ftdi_sio
A: bInterfaceNumber=00
A: bInterfaceClass=ff

P: {USB}/1-1/1-1:1.0/ttyUSB0
E: SUBSYSTEM=usb-serial
E: DRIVER=ftdi_sio

P: {USB}/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB0
E: MAJOR=188
E: MINOR=0
"""
