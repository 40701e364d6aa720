console.log("child weex page runs", weex.config.instanceId !== "");
