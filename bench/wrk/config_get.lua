-- GET of the configuration document.
wrk.method = "GET"
wrk.path = "/Game/KelvraMatch/GameConfigData.json"
