# After a killed apply lost the state: adopt every object the configuration names by its keys.
import {
  to = quorvel_project.shop
  id = local.project_key
}

import {
  for_each = toset(local.env_keys)
  to       = quorvel_environment.envs[each.key]
  id       = "${local.project_key}/${each.key}"
}

import {
  for_each = toset(local.flag_keys)
  to       = quorvel_feature_flag.flags[each.key]
  id       = "${local.project_key}/${each.key}"
}
