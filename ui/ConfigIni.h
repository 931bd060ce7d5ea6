// Config.ini: the four connection choices kept from one run to the next.
#pragma once
